#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

// Whether the desktop asks for dark or light. The desktop portal's
// org.freedesktop.appearance color-scheme decides while it states a
// preference; otherwise the palette's window colour does. An override
// (QUILLMERE_APPEARANCE=dark|light, or setOverride) beats both, so tests and
// screenshots get a fixed look. One per process; main thread only.
class Appearance final : public QObject {
    Q_OBJECT

public:
    enum class Scheme { Light, Dark };

    static Appearance& instance();

    bool isDark() const { return scheme() == Scheme::Dark; }
    Scheme scheme() const;
    Q_SIGNAL void schemeChanged();

    void setOverride(std::optional<Scheme> scheme);
    // Reads the portal's answer and follows its SettingChanged signal. The
    // read is asynchronous: until the answer comes the palette decides.
    void followPortal(QDBusConnection bus);

    // The portal's value: 1 prefers dark, 2 prefers light, anything else
    // states no preference.
    static std::optional<Scheme> schemeFromPortal(const QVariant& value);
    static Scheme schemeFromPalette(const QPalette& palette);
    static std::optional<Scheme> schemeFromOverride(const QString& text);

    // For tests: a fresh object that is not the process's one.
    explicit Appearance(QObject* parent = nullptr);

    // The portal's SettingChanged signal (a slot for the bus to call).
    Q_SLOT void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setPortalScheme(std::optional<Scheme> scheme);
    void recompute();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<Scheme> override_;
    std::optional<Scheme> portal_;
    Scheme palette_ = Scheme::Light;
    Scheme current_ = Scheme::Light;
};
