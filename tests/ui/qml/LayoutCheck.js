// Finds what a user would see as a broken layout: in every column layout, a
// shown child that reaches into the next one, or past the layout's own
// bottom. Returns one line per fault, empty when there is none.
.pragma library

function shown(item) {
    return item.visible && item.width > 0 && item.height > 0;
}

function describe(item) {
    const name = item.objectName ? ` "${item.objectName}"` : "";
    const text = item.text !== undefined ? ` «${String(item.text).slice(0, 24)}»` : "";
    return `${String(item).split("(")[0]}${name}${text}`;
}

function isColumnLayout(item) {
    return String(item).startsWith("QQuickColumnLayout");
}

function faults(root) {
    const found = [];
    const walk = item => {
        if (!item.visible)
            return;
        if (isColumnLayout(item)) {
            const kids = [];
            for (let i = 0; i < item.children.length; ++i) {
                if (shown(item.children[i]))
                    kids.push(item.children[i]);
            }
            for (let i = 0; i + 1 < kids.length; ++i) {
                if (kids[i].y + kids[i].height > kids[i + 1].y + 0.5)
                    found.push(`${describe(kids[i])} overlaps ${describe(kids[i + 1])}`);
            }
            const last = kids[kids.length - 1];
            if (last && last.y + last.height > item.height + 0.5)
                found.push(`${describe(last)} reaches past the bottom of its column`);
        }
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i]);
        if (item.contentItem && item.contentItem !== item && item.contentItem.parent !== item)
            walk(item.contentItem);
    };
    walk(root);
    return found;
}
