#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class QQmlEngine;
class QQuickWindow;
class QObject;
class QWindow;

// Makes one of the shell module's windows from its QML file, with its
// required properties set; null (and a warning) when the file fails.
namespace ShellWindows {

QQuickWindow* create(QQmlEngine& engine, const QString& file, const QVariantMap& properties);

// Runs `closing` when the window is asked to close (its close button, the
// window manager, Ctrl+W or close()), while `context` lives.
void onClose(QWindow* window, QObject* context, std::function<void()> closing);

} // namespace ShellWindows
