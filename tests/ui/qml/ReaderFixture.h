#pragma once

// What a screen reader is given of a view, read from Qt's own accessibility
// interfaces, the tree the AT-SPI bridge hands on: every text the view
// shows must be in it, and a node's role and states are as a reader gets
// them. Reading turns the program's accessibility on, as a reader does.
#include "ui/components/Icons.h"

#include <QAccessible>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocumentFragment>
#include <QVariantMap>

class ReaderFixture : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The texts shown in `root` that a reader cannot reach: neither the
    // text's own node nor a control around it that is in the tree says
    // them (in its name, description or value).
    Q_INVOKABLE QStringList unreadTexts(QQuickItem* root) const {
        QAccessible::setActive(true);
        QStringList unread;
        walk(root, [&](QQuickItem* item) {
            const QString shown = shownText(item);
            if (!shown.isEmpty() && !said(item, shown)) {
                unread << QStringLiteral("«%1» (%2)").arg(shown.left(40), describe(item));
            }
        });
        return unread;
    }

    // The node of `item` as a reader gets it: {role, name, description,
    // checkable, checked, inTree}; empty when it has none.
    Q_INVOKABLE QVariantMap node(QQuickItem* item) const {
        QAccessible::setActive(true);
        QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        if (!iface) {
            return {};
        }
        const QAccessible::State state = iface->state();
        return {{QStringLiteral("role"), int(iface->role())},
                {QStringLiteral("name"), iface->text(QAccessible::Name)},
                {QStringLiteral("description"), iface->text(QAccessible::Description)},
                {QStringLiteral("checkable"), bool(state.checkable)},
                {QStringLiteral("checked"), bool(state.checked)},
                {QStringLiteral("inTree"), inTree(iface)}};
    }

private:
    template <typename Visit>
    static void walk(QQuickItem* item, const Visit& visit) {
        if (!item || !item->isVisible() || qFuzzyIsNull(item->opacity())) {
            return;
        }
        visit(item);
        for (QQuickItem* child : item->childItems()) {
            walk(child, visit);
        }
    }

    static QString describe(QQuickItem* item) {
        const QString type = QString::fromLatin1(item->metaObject()->className()).section('_', 0, 0);
        const QQmlContext* context = qmlContext(item);
        const QString where = context ? QStringLiteral(" in ") + context->baseUrl().fileName() : QString();
        return (item->objectName().isEmpty() ? type : type + QStringLiteral(" \"%1\"").arg(item->objectName())) + where;
    }

    // What a text item shows, as plain words; nothing for an icon's glyph
    // (kept from readers on purpose) or what is no text.
    static QString shownText(QQuickItem* item) {
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit")) {
            return {};
        }
        if (item->property("font").value<QFont>().family() == Icons::family()) {
            return {};
        }
        QString text = item->property("text").toString();
        if (Qt::mightBeRichText(text)) {
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        }
        return text.simplified();
    }

    static bool inTree(QAccessibleInterface* iface) {
        for (QAccessibleInterface* child = iface; child;) {
            if (child->role() == QAccessible::Window) {
                return true;
            }
            QAccessibleInterface* parent = child->parent();
            if (!parent || parent->indexOfChild(child) < 0) {
                return false;
            }
            child = parent;
        }
        return false;
    }

    static bool says(QAccessibleInterface* iface, const QString& shown) {
        const QString words = (iface->text(QAccessible::Name) + QLatin1Char(' ') +
                               iface->text(QAccessible::Description) + QLatin1Char(' ') +
                               iface->text(QAccessible::Value))
                                  .simplified();
        return words.contains(shown);
    }

    static bool said(QQuickItem* item, const QString& shown) {
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(at);
            if (iface && inTree(iface) && says(iface, shown)) {
                return true;
            }
        }
        return false;
    }
};
