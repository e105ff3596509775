/*
 * Keeps one answer per source, from the override, the portal and the palette, and lets scheme()
 * pick among them. After construction a source that changes writes its own field and calls
 * recompute(), the one place that emits schemeChanged(), and only when the outcome differs from
 * current_. Portal values come in by two ways, the reply to the first read and later signals, and
 * both pass through schemeFromPortal(). The portal has no say until followPortal() is called.
 */
#include "ui/components/Appearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto portalSettings = "org.freedesktop.portal.Settings";
constexpr auto appearanceGroup = "org.freedesktop.appearance";
constexpr auto colorSchemeKey = "color-scheme";

// Read() wraps the value in one variant more than ReadOne() and the signal
// do; peel every layer.
QVariant unwrap(QVariant value) {
    // The bound keeps odd nesting from looping on. A Read() answer of 1 arrives as a variant in a
    // variant: two rounds reach the number and the third breaks out.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto arg = value.value<QDBusArgument>();
            if (arg.currentType() != QDBusArgument::VariantType) {
                break;
            }
            QDBusVariant inner;
            arg >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

} // namespace

Appearance& Appearance::instance() {
    // Make the first call once the application object exists: qApp becomes the parent and deletes
    // the object, which ends the life of the reference.
    static Appearance* appearance = new Appearance(qApp);
    return *appearance;
}

Appearance::Appearance(QObject* parent) : QObject(parent) {
    override_ = schemeFromOverride(qEnvironmentVariable("QUILLMERE_APPEARANCE"));
    // A palette needs a GUI application. Under a plain QCoreApplication palette_ keeps its
    // default, Light, and no filter is installed.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        palette_ = schemeFromPalette(QGuiApplication::palette());
        qApp->installEventFilter(this);
    }
    // Gives recompute() a true starting value, so the first signal means a real change.
    current_ = scheme();
}

Appearance::Scheme Appearance::scheme() const {
    if (override_) {
        return *override_;
    }
    return portal_.value_or(palette_);
}

void Appearance::setOverride(std::optional<Scheme> scheme) {
    // An empty value lifts the override. The other two fields kept following their sources
    // meanwhile, so their present answer applies at once.
    override_ = scheme;
    recompute();
}

void Appearance::followPortal(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return;
    }
    // The slot's variant argument is matched by its type's name, which only
    // a registered type has; without it the connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    // Subscribe before reading, so that a change made while the reply is on its way is still
    // heard.
    bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                QString::fromLatin1(portalSettings), QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath),
                                                       QString::fromLatin1(portalSettings), QStringLiteral("Read"));
    read << QString::fromLatin1(appearanceGroup) << QString::fromLatin1(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        // The watcher is still emitting its signal here, so it may only be deleted later.
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // No portal, or one without the setting: the palette keeps deciding.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        setPortalScheme(schemeFromPortal(reply.arguments().constFirst()));
    });
}

void Appearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports other settings too; those must not touch portal_.
    if (group == QLatin1String(appearanceGroup) && key == QLatin1String(colorSchemeKey)) {
        setPortalScheme(schemeFromPortal(QVariant::fromValue(value)));
    }
}

void Appearance::setPortalScheme(std::optional<Scheme> scheme) {
    portal_ = scheme;
    recompute();
}

void Appearance::recompute() {
    const Scheme next = scheme();
    if (next != current_) {
        current_ = next;
        Q_EMIT schemeChanged();
    }
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on qApp sees the events of all objects in its thread, hence the test of the
    // receiver. The event is passed on, not consumed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        palette_ = schemeFromPalette(QGuiApplication::palette());
        recompute();
    }
    return QObject::eventFilter(watched, event);
}

std::optional<Appearance::Scheme> Appearance::schemeFromPortal(const QVariant& value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint code = plain.toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    if (code == 1) {
        return Scheme::Dark;
    }
    if (code == 2) {
        return Scheme::Light;
    }
    return std::nullopt;
}

Appearance::Scheme Appearance::schemeFromPalette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // Text lighter than its window background means dark: window 30 against text 220 gives Dark.
    // Equal values give Light.
    return window.lightness() < text.lightness() ? Scheme::Dark : Scheme::Light;
}

std::optional<Appearance::Scheme> Appearance::schemeFromOverride(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("dark")) {
        return Scheme::Dark;
    }
    if (value == QLatin1String("light")) {
        return Scheme::Light;
    }
    return std::nullopt;
}
