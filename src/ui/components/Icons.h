#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>

class QJSEngine;
class QQmlEngine;

// The one icon set: Debian's Material Design icon font, drawn as text so that
// a colour tints it. Every icon the views use is named once in the table,
// under the dotted name the views know it by.
class Icons final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    struct Entry {
        const char* name;
        char16_t codepoint;
    };

    static Icons* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    static std::span<const Entry> table();
    // The font's family, loading the font file when fontconfig lacks it.
    static QString family();
    // The glyph for a name; empty (and a warning) for a name not in the table.
    Q_INVOKABLE static QString glyph(const QString& name);

private:
    explicit Icons(QObject* parent = nullptr) : QObject(parent) {}
};
