// What a keyboard user meets in a window: the controls a pointer could use,
// the stops Tab goes through, and whether those come in reading order.
.pragma library

function describe(item) {
    if (!item)
        return "nothing";
    const name = item.objectName ? ` "${item.objectName}"` : "";
    const text = item.text !== undefined && String(item.text).length > 0 ? ` «${String(item.text).slice(0, 20)}»` : "";
    return `${String(item).split("(")[0]}${name}${text}`;
}

function holds(ancestor, item) {
    for (let at = item; at; at = at.parent) {
        if (at === ancestor)
            return true;
    }
    return false;
}

// A button of the kit or the style, a pointer area, or a field one can type
// into: what a pointer can use.
function isControl(item) {
    if (!item.visible || !item.enabled || item.width <= 0 || item.height <= 0 || item.opacity === 0)
        return false;
    const button = item.autoRepeat !== undefined && item.checkable !== undefined;
    const pointerArea = item.pressAndHoldInterval !== undefined && item.acceptedButtons !== undefined;
    const field = item.cursorPosition !== undefined && item.readOnly === false;
    return button || pointerArea || field;
}

function controls(root) {
    const found = [];
    const walk = item => {
        if (!item.visible)
            return;
        if (isControl(item))
            found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i]);
    };
    walk(root);
    return found;
}

// The item's box in `common`'s coordinates, where a scrolling view between
// them stands for all it holds (its content moves, the view does not).
function box(item, common) {
    let stand = item;
    for (let at = item.parent; at && at !== common; at = at.parent) {
        if (at.contentItem !== undefined && at.contentY !== undefined && holds(at.contentItem, item))
            stand = at;
    }
    const point = stand.mapToItem(common, 0, 0);
    return {left: point.x, top: point.y, right: point.x + stand.width, bottom: point.y + stand.height};
}

function commonAncestor(a, b) {
    for (let at = a; at; at = at.parent) {
        if (holds(at, b))
            return at;
    }
    return null;
}

// Whether `b` reads after `a`: below it, or beside it on its line and not
// to its left.
function readsAfter(a, b) {
    const common = commonAncestor(a, b);
    const ra = box(a, common);
    const rb = box(b, common);
    if (rb.top >= ra.bottom - 1)
        return true;
    const sameLine = rb.top < ra.bottom && ra.top < rb.bottom;
    return sameLine && rb.left >= ra.left - 1;
}

// The stops turned round so that they start with the one that reads first
// (a walk that began mid-window has the window's end in its middle).
function fromTheTop(stops) {
    let best = 0;
    let bestScore = -1;
    for (let i = 0; i < stops.length; ++i) {
        let score = 0;
        for (let j = 0; j < stops.length; ++j) {
            if (j !== i && readsAfter(stops[i], stops[j]))
                ++score;
        }
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return stops.slice(best).concat(stops.slice(0, best));
}

// Presses Tab (through `press`, the test's keyClick) from where the focus
// is until it comes back to the first stop, and returns the stops in
// order; `faults` gets what went wrong (a stop visited twice, a focus that
// does not move).
function walk(window, press, faults, limit) {
    const stops = [];
    for (let i = 0; i < (limit || 150); ++i) {
        press();
        const item = window.activeFocusItem;
        if (!item) {
            faults.push(`Tab left no item with the focus after ${describe(stops[stops.length - 1])}`);
            return stops;
        }
        const seen = stops.indexOf(item);
        if (seen === 0)
            return stops;
        if (seen > 0) {
            faults.push(`${describe(item)} is visited twice, the cycle never comes back to ${describe(stops[0])}`);
            return stops;
        }
        stops.push(item);
    }
    faults.push("Tab never came back to the first stop");
    return stops;
}

// Presses Shift+Tab (through `press`) from the first of `stops`, where a
// forward walk ends, once for each stop: the focus must go through them in
// reverse and come back to the first, and `faults` gets where it went
// instead. Returns the stops it went through, in the order it did.
function walkBack(window, press, stops, faults) {
    const back = [];
    for (let i = 1; i <= stops.length; ++i) {
        const from = window.activeFocusItem;
        press();
        const item = window.activeFocusItem;
        const expected = stops[(stops.length - i) % stops.length];
        if (item !== expected) {
            faults.push(`Shift+Tab from ${describe(from)} goes to ${describe(item)}, not back to ${describe(expected)}`);
            return back;
        }
        back.push(item);
    }
    return back;
}

// Presses Tab (or Shift+Tab when `backward`) once for each of `stops`,
// from the first of them, where every round ends: each press must reach
// the next stop of the round (the one before it, backward) exactly as the
// first round did, so that every round is the same. `faults` gets the
// first press that went elsewhere, with the round it was in.
function walkRound(window, press, stops, backward, round, faults) {
    for (let i = 1; i <= stops.length; ++i) {
        const from = window.activeFocusItem;
        press();
        const item = window.activeFocusItem;
        const expected = stops[(backward ? stops.length - i : i) % stops.length];
        if (item !== expected) {
            const key = backward ? "Shift+Tab" : "Tab";
            faults.push(`round ${round}: ${key} from ${describe(from)} goes to ${describe(item)}, not to ${describe(expected)}`);
            return false;
        }
    }
    return true;
}

// How much of `length` from `start` lies within [0, size].
function overlap(start, length, size) {
    return Math.min(start + length, size) - Math.max(start, 0);
}

// Why `item` cannot be seen where it is: outside `root` (the window's
// view), or outside the viewport of a scrolling view it is scrolled in.
// Whole when it fits, else filling what shows of it. Empty when it can be
// seen.
function outOfSight(item, root) {
    const fits = (at, within) => {
        const point = item.mapToItem(within, 0, 0);
        const wide = Math.min(item.width, within.width);
        const high = Math.min(item.height, within.height);
        return overlap(point.x, item.width, within.width) >= wide - 1
            && overlap(point.y, item.height, within.height) >= high - 1;
    };
    if (!fits(item, root))
        return "outside the window";
    for (let at = item.parent; at && at !== root; at = at.parent) {
        if (at.contentItem !== undefined && at.contentY !== undefined && holds(at.contentItem, item)
            && !fits(item, at))
            return `scrolled out of ${describe(at)}`;
    }
    return "";
}

// The faults of a window's stops: a control of `root` that no stop is or
// holds, stops out of reading order, a stop without the kit's ring or a
// name for a screen reader, or out of sight when it had the focus.
// `ringsShown(item)` counts the rings showing while `item` has the focus,
// `sights` says why each stop could not be seen then (outOfSight).
function check(root, stops, ringsShown, names, sights) {
    const faults = [];
    const ordered = fromTheTop(stops);
    for (const control of controls(root)) {
        if (!stops.some(stop => holds(stop, control)))
            faults.push(`${describe(control)} cannot be reached with Tab`);
    }
    for (let i = 0; i + 1 < ordered.length; ++i) {
        if (holds(root, ordered[i]) && holds(root, ordered[i + 1]) && !readsAfter(ordered[i], ordered[i + 1]))
            faults.push(`${describe(ordered[i + 1])} comes after ${describe(ordered[i])} but reads before it`);
    }
    return faults.concat(stopFaults(stops, ringsShown, names, sights));
}

// What each stop showed while it had the focus: not exactly one of the
// kit's rings, no name for a screen reader, or out of sight.
function stopFaults(stops, ringsShown, names, sights) {
    const faults = [];
    for (let i = 0; i < stops.length; ++i) {
        const rings = ringsShown[i];
        if (rings !== 1)
            faults.push(`${describe(stops[i])} shows ${rings} focus rings`);
        if (!names[i])
            faults.push(`${describe(stops[i])} has no accessible name`);
        if (sights && sights[i])
            faults.push(`${describe(stops[i])} has the focus ${sights[i]}`);
    }
    return faults;
}

// The kit's rings showing in `root`, one per focused control.
function ringsShowing(root) {
    let count = 0;
    const walk = item => {
        if (!item.visible)
            return;
        if (item.objectName === "focusRing" && item.shown)
            count += 1;
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i]);
    };
    walk(root);
    return count;
}
