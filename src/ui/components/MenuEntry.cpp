/*
 * Turns entries into plain maps for QML and keeps their actions here, linked by tag. open() must
 * run before choose(), and each open() replaces the earlier actions.
 */
#include "ui/components/MenuEntry.h"

#include <QVariantMap>

QVariantList MenuSource::open() {
    handlers_.clear();
    QVariantList rows;
    for (MenuEntry& entry : entries()) {
        QVariantMap row;
        row[QStringLiteral("separator")] = entry.isSeparator;
        row[QStringLiteral("title")] = entry.isSeparator ? QString() : entry.title;
        row[QStringLiteral("checked")] = !entry.isSeparator && entry.isChecked;
        row[QStringLiteral("checkable")] = !entry.isSeparator && entry.isCheckable;
        row[QStringLiteral("enabled")] = !entry.isSeparator && entry.isEnabled;
        row[QStringLiteral("icon")] = entry.isSeparator ? QString() : entry.icon;
        row[QStringLiteral("destructive")] = !entry.isSeparator && entry.isDestructive;
        if (entry.isSeparator) {
            row[QStringLiteral("tag")] = -1;
        } else {
            // An entry, a separator and an entry get tags 0, -1 and 1.
            row[QStringLiteral("tag")] = int(handlers_.size());
            // The empty lambda keeps tags and handlers in step, and calling an empty std::function
            // would throw.
            handlers_.push_back(entry.action ? std::move(entry.action) : [] {});
        }
        rows.push_back(row);
    }
    return rows;
}

void MenuSource::choose(int tag) {
    if (tag < 0 || size_t(tag) >= handlers_.size()) {
        return;
    }
    // Copy first: the action may rebuild this menu.
    const auto handler = handlers_[size_t(tag)];
    handler();
}
