import QtQuick
import Quillmere.Components

// Where the keyboard's focus goes when the control holding it in `area` goes
// away by what it set off: hidden (the model's download started, failed or
// ended; a scene set as the current one; a pack's terms imported) or made
// anew (a sample chip added or taken out). Qt leaves the focus on the hidden
// control, or on nothing, where no key reaches anything and no ring shows;
// it moves on to the Tab stop that now shows nearest to where that control
// was (the card's new button, the chip made anew, else a neighbour), with
// its ring when the keyboard had put it there.
Item {
    id: keeper

    required property Item area

    // The Tab stop in `area` with the focus, where it was in `area`, and
    // whether the keyboard gave it the focus.
    property Item held: null
    property bool holding: false
    property point heldAt
    property var heldPath: []
    property bool heldByKeys: false
    readonly property bool heldUsable: held !== null && held.visible && held.enabled

    visible: false

    function inArea(item) {
        return KeyboardRules.holds(area, item);
    }
    function usable(item) {
        return item !== null && item.visible && item.enabled && item.activeFocusOnTab;
    }
    function stops(item, found) {
        if (!item.visible || !item.enabled)
            return found;
        if (item.activeFocusOnTab)
            found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            stops(item.children[i], found);
        return found;
    }
    // Once the area has settled: a card's two forms swap in one change, in
    // no fixed order, and a control made anew comes after the old one went.
    function settle() {
        const window = keeper.Window.window;
        if (!window)
            return;
        const focus = window.activeFocusItem;
        // Taken out of the area and not yet deleted, it may still count as
        // shown; hidden before it was settled here, it has the focus still.
        const gone = holding && (!heldUsable || !inArea(held));
        const stranded = focus !== null && focus.activeFocusOnTab && inArea(focus) && !usable(focus);
        if (stranded)
            remember(focus);
        if (stranded || gone && !(focus !== held && usable(focus))) {
            // Where the controls now are is known once the frame that lays
            // them out is drawn.
            handing = true;
            window.update();
            return;
        }
        holding = usable(focus) && inArea(focus);
        if (holding)
            remember(focus);
        else
            held = null;
    }
    function remember(item) {
        held = item;
        heldAt = item.mapToItem(area, item.width / 2, item.height / 2);
        heldByKeys = KeyboardRules.focusedByKeys(item);
        const path = [];
        for (let at = item.parent; at && at !== area; at = at.parent)
            path.push(at);
        heldPath = path.concat([area]);
    }
    property bool handing: false
    function handOn() {
        handing = false;
        holding = false;
        held = null;
        // The stop in the smallest part around the control that holds one
        // (its row, its card), and there the one nearest to where it was.
        let nearest = null;
        let rank = Infinity;
        let distance = Infinity;
        for (const stop of stops(area, [])) {
            let r = 0;
            while (r < heldPath.length && !KeyboardRules.holds(heldPath[r], stop))
                ++r;
            const at = stop.mapToItem(area, stop.width / 2, stop.height / 2);
            const d = Math.hypot(at.x - heldAt.x, at.y - heldAt.y);
            if (r < rank || r === rank && d < distance) {
                rank = r;
                distance = d;
                nearest = stop;
            }
        }
        if (nearest)
            nearest.forceActiveFocus(heldByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason);
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            Qt.callLater(keeper.settle);
        }
    }
    Connections {
        target: keeper.Window.window
        enabled: keeper.handing
        function onFrameSwapped() {
            keeper.handOn();
        }
    }
    onHeldUsableChanged: {
        if (holding && !heldUsable)
            Qt.callLater(settle);
    }
}
