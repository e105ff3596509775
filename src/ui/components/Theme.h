#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The colour roles every view draws with, each a dark and a light value
// chosen by Appearance, and the button looks of the shared kit. A QML
// singleton owned by C++: every engine sees the process's one.
class Theme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(int toolTipDelay READ toolTipDelay CONSTANT)
    // Text.
    Q_PROPERTY(QColor strongText READ strongText NOTIFY changed)
    Q_PROPERTY(QColor bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    // Surfaces and their outlines.
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor barBackground READ barBackground NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY changed)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
    Q_PROPERTY(QColor neutralFill READ neutralFill NOTIFY changed)
    Q_PROPERTY(QColor neutralBorder READ neutralBorder NOTIFY changed)
    Q_PROPERTY(QColor infoFill READ infoFill NOTIFY changed)
    Q_PROPERTY(QColor accentBorder READ accentBorder NOTIFY changed)
    Q_PROPERTY(QColor primaryTint READ primaryTint NOTIFY changed)
    // Boxes that hold text to type or read: editors, search fields, the
    // licence text.
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    // Status.
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor runningFill READ runningFill NOTIFY changed)
    Q_PROPERTY(QColor warmFill READ warmFill NOTIFY changed)
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QColor errorFill READ errorFill NOTIFY changed)

public:
    enum class ButtonKind { Primary, Secondary };
    Q_ENUM(ButtonKind)

    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    static Theme& instance();

    bool dark() const;
    static constexpr int toolTipDelay() { return 250; }
    Q_SIGNAL void changed();

    QColor strongText() const;
    QColor bodyText() const;
    QColor mutedText() const;
    QColor accentText() const;
    QColor windowBackground() const;
    QColor barBackground() const;
    QColor divider() const;
    QColor cardFill() const;
    QColor cardBorder() const;
    QColor neutralFill() const;
    QColor neutralBorder() const;
    QColor infoFill() const;
    QColor accentBorder() const;
    QColor primaryTint() const;
    QColor fieldFill() const;
    QColor fieldBorder() const;
    QColor success() const;
    QColor warning() const;
    QColor runningFill() const;
    QColor warmFill() const;
    QColor errorText() const;
    QColor errorFill() const;

    // Sizes are logical pixels, some of them fractional; a font's pixel size
    // takes only whole numbers, so fractional sizes go in as the point size
    // that gives those pixels: font.pointSize: Theme.points(10.5).
    Q_INVOKABLE static qreal points(qreal pixels);

    // The look of a kit button in one state: fill, border, label (colours),
    // labelOpacity, fontSize, fontWeight, paddingH, paddingV, radius. An
    // invalid or fully transparent tint means the primary style's own blue.
    Q_INVOKABLE QVariantMap buttonLook(ButtonKind kind, bool compact, bool enabled, bool pressed,
                                       const QColor& tint = QColor()) const;

private:
    explicit Theme(QObject* parent = nullptr);
    QColor pick(const QColor& darkValue, const QColor& lightValue) const;
};
