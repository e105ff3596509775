#pragma once

#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <functional>

class QQmlEngine;
class QObject;
class QWindow;

// Makes one of the shell module's windows from its QML file, with its
// required properties set; null (and a warning) when the file fails.
namespace ShellWindows {

QQuickWindow* create(QQmlEngine& engine, const QString& file, const QVariantMap& properties);

// Runs `closing` when the window is asked to close (its close button, the
// window manager, Ctrl+W or close()), while `context` lives.
void onClose(QWindow* window, QObject* context, std::function<void()> closing);

// Restores a minimised window, shows it, raises it and asks for the focus.
void bringForward(QWindow* window);

// Closed windows waiting for their deletion; those still waiting when the
// holder goes are deleted with it, before the engine and state they show.
class Retired {
public:
    Retired() = default;
    Retired(const Retired&) = delete;
    Retired& operator=(const Retired&) = delete;
    ~Retired();
    void add(QQuickWindow* window);

private:
    QList<QPointer<QQuickWindow>> windows_;
};

} // namespace ShellWindows
