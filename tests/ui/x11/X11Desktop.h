#pragma once

// What the smoke tests read and do on the private X desktop that
// with-desktop.sh starts: xdotool to find windows and click, xprop to read
// window-manager hints.
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace X11Desktop {

inline bool up() {
    return qEnvironmentVariableIsSet("QUILLMERE_TEST_DESKTOP");
}

// The desktop is up and this test program's own windows go to it.
inline bool hostsThisProgram() {
    return up() && QGuiApplication::platformName() == QLatin1String("xcb");
}

inline constexpr const char* whyNoDesktop =
    "no X desktop: Xvfb, openbox, trayer, xdotool or xprop is missing";

inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The mapped windows of a WM_CLASS, with their places on screen.
struct Window {
    QString id;
    QRect geometry;
};

inline QRect geometryOf(const QString& id) {
    QRect rect;
    for (const QString& line : run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                              QStringLiteral("--shell"), id})
                                   .split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq);
        const int value = line.mid(eq + 1).toInt();
        if (key == QLatin1String("X")) {
            rect.moveLeft(value);
        } else if (key == QLatin1String("Y")) {
            rect.moveTop(value);
        } else if (key == QLatin1String("WIDTH")) {
            rect.setWidth(value);
        } else if (key == QLatin1String("HEIGHT")) {
            rect.setHeight(value);
        }
    }
    return rect;
}

inline QList<Window> visibleWindows(const QString& windowClass) {
    QList<Window> windows;
    const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--class"), windowClass});
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        windows.push_back({id, geometryOf(id)});
    }
    return windows;
}

inline std::optional<Window> visibleOfSize(const QString& windowClass, const QSize& size) {
    for (const Window& window : visibleWindows(windowClass)) {
        if (window.geometry.size() == size) {
            return window;
        }
    }
    return std::nullopt;
}

// Button 1 is the left, 3 the right.
inline void click(const QPoint& at, int button = 1) {
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QString::number(button)});
}

inline void key(const QString& keys) {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// One property of a window as xprop prints it ("NAME(TYPE) = value").
inline QString property(const QString& id, const QString& name) {
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, name}).trimmed();
}

} // namespace X11Desktop
