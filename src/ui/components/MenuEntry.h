#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

// One row of a menu: a title with an optional check mark or icon, or a
// separator. Menus are built from a fresh list every time they open, so
// titles, marks and enabled states show the state of that moment.
struct MenuEntry {
    QString title;
    bool isChecked = false;
    bool isSeparator = false;
    // Run when the row is chosen; a row without one does nothing.
    std::function<void()> action{};
    // A disabled row is greyed and cannot be chosen.
    bool isEnabled = true;
    // A name of the icon table, drawn where the check mark goes.
    QString icon{};
    // Removes something: drawn in the error colour.
    bool isDestructive = false;
    // One of a choice or a setting that is on or off: a screen reader says
    // whether it is checked, where a row that only acts says nothing of it.
    bool isCheckable = false;

    static MenuEntry separator() {
        MenuEntry entry;
        entry.isSeparator = true;
        return entry;
    }
};

// What a menu button opens. open() builds the rows (title, checked,
// checkable, separator, tag, enabled, icon, destructive) from entries(); choose(tag) runs the chosen row's action.
// Tags count the rows that are not separators, and a tag that indexes no
// action of the last build does nothing.
class MenuSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Menus are built in C++")

public:
    explicit MenuSource(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QVariantList open();
    Q_INVOKABLE void choose(int tag);

protected:
    virtual std::vector<MenuEntry> entries() = 0;

private:
    std::vector<std::function<void()>> handlers_;
};

// A menu whose rows come from a function, for C++ owners that build menus
// from their state.
class FunctionMenuSource final : public MenuSource {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using Builder = std::function<std::vector<MenuEntry>()>;
    explicit FunctionMenuSource(Builder builder, QObject* parent = nullptr)
        : MenuSource(parent), builder_(std::move(builder)) {}

protected:
    std::vector<MenuEntry> entries() override { return builder_ ? builder_() : std::vector<MenuEntry>{}; }

private:
    Builder builder_;
};
