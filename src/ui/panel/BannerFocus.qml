import QtQuick
import Quillmere.Components
import Quillmere.Panel

// Where the keyboard's focus goes when the banner control holding it goes
// away: its banner closed ("关闭", "返回实时") or the control hidden as its
// banner changed form (the model card's download started or ended). Qt
// leaves the focus on the hidden control, or on the closed banner's empty
// slot, where no key reaches anything and no ring shows; it moves on to the
// first control of that banner or of a later one, else to `fallback` (the
// transcript list), with its ring when the keyboard had put it there.
Item {
    id: keeper

    // The banner slots, in their order (BannerStack).
    required property Item slots
    required property Item fallback
    required property Item panel

    // The banner control with the focus, its slot's place, and whether the
    // keyboard gave it the focus.
    property Item held: null
    property int heldSlot: -1
    property bool heldByKeys: false

    visible: false

    function slotIndex(item) {
        for (let at = item; at; at = at.parent) {
            if (at.parent === slots) {
                for (let i = 0; i < slots.children.length; ++i) {
                    if (slots.children[i] === at)
                        return i;
                }
            }
        }
        return -1;
    }
    function isSlot(item) {
        return item !== null && item.parent === slots;
    }
    // The first control inside `item` that Tab stops at, in Tab's order.
    function firstStop(item) {
        if (!item.visible || !item.enabled)
            return null;
        if (item.activeFocusOnTab)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = firstStop(item.children[i]);
            if (found)
                return found;
        }
        return null;
    }
    function lost(focus) {
        const window = keeper.Window.window;
        return !focus || focus === window.contentItem || focus === panel || isSlot(focus)
            || (focus === held && (!focus.visible || !focus.enabled));
    }
    function track(focus) {
        if (lost(focus)) {
            if (heldSlot >= 0)
                Qt.callLater(moveOn);
            return;
        }
        const index = slotIndex(focus);
        held = index >= 0 ? focus : null;
        heldSlot = index;
        heldByKeys = index >= 0 && KeyboardRules.focusedByKeys(focus);
    }
    // Once the banners have settled (a banner's two forms swap in one
    // change, in no fixed order).
    function moveOn() {
        const window = keeper.Window.window;
        if (!window || heldSlot < 0 || !lost(window.activeFocusItem))
            return;
        const reason = heldByKeys ? Qt.TabFocusReason : Qt.OtherFocusReason;
        const from = heldSlot;
        heldSlot = -1;
        held = null;
        for (let i = from; i < slots.children.length; ++i) {
            const slot = slots.children[i];
            const stop = slot.visible && slot.item ? firstStop(slot.item) : null;
            if (stop) {
                stop.forceActiveFocus(reason);
                return;
            }
        }
        if (fallback.pointerFocus !== undefined)
            fallback.pointerFocus = reason !== Qt.TabFocusReason;
        fallback.forceActiveFocus(reason);
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            keeper.track(keeper.Window.window.activeFocusItem);
        }
    }
    readonly property bool heldUsable: held !== null && held.visible && held.enabled
    onHeldUsableChanged: {
        if (held && !heldUsable)
            track(held);
    }
}
