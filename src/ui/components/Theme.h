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
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY changed)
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
    // The keyboard-focus ring every control draws (FocusRing).
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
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
    QColor focusRing() const;
    QColor fieldFill() const;
    QColor fieldBorder() const;
    QColor success() const;
    QColor warning() const;
    QColor runningFill() const;
    QColor warmFill() const;
    QColor errorText() const;
    QColor errorFill() const;

    // Type sizes are written as logical pixels of a desktop whose ordinary
    // text is `kitTextPixels` high; on this desktop every one of them grows
    // by fontScale(), so the panel's ordinary text is the desktop's own size
    // and the sizes keep their proportions. A font's pixel size takes only
    // whole numbers, so sizes go in as points: font.pointSize: Theme.points(10.5).
    Q_INVOKABLE static qreal points(qreal pixels);
    // Icons keep the size of the box drawn for them.
    Q_INVOKABLE static qreal iconPoints(qreal pixels);

    static constexpr qreal kitTextPixels = 11.0;
    // The desktop's default UI font (the application font) in logical
    // pixels; 10 pt when it has no size.
    static qreal desktopFontPixels();
    // The scale for a desktop font of `pixels`: never below 1 (the kit is
    // not drawn smaller than designed) nor above 2.
    static qreal fontScaleFor(qreal pixels);
    static qreal fontScale();
    // The weight to ask for a heavier-than-regular text. The Chinese faces
    // installed with the program (Noto Sans CJK, WenQuanYi) have only a
    // regular and a bold face; a semi-bold request falls back to regular.
    static constexpr int emphasisWeight = 700;
    // The Chinese face of every view: Noto Sans CJK SC, which set-up
    // installs with a real bold, whatever the locale (under a C or English
    // locale the desktop's fallback for Chinese is WenQuanYi Micro Hei,
    // whose bold is smeared from its regular). The desktop's family stays
    // first, for Latin text. Called once the application exists, before
    // any view is made; without the face nothing changes.
    static constexpr const char* chineseFamily = "Noto Sans CJK SC";
    static void preferChineseFace();

    // The look of a kit button in one state: fill, border, label (colours),
    // labelOpacity, fontSize, fontWeight, paddingH, paddingV, radius. An
    // invalid or fully transparent tint means the primary style's own blue.
    Q_INVOKABLE QVariantMap buttonLook(ButtonKind kind, bool compact, bool enabled, bool pressed,
                                       const QColor& tint = QColor()) const;

private:
    explicit Theme(QObject* parent = nullptr);
    QColor pick(const QColor& darkValue, const QColor& lightValue) const;
};
