/*
 * Makes windows from QML files and sees them through to deletion. A window from create() is held
 * by C++ code; onClose() hangs a watcher on it that reports its close events, and a Retired list
 * takes a window that is done with, deleting it from the event loop or, at the latest, in its own
 * destructor.
 */
#include "ui/shell/ShellWindows.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QEvent>

Q_LOGGING_CATEGORY(lcShell, "quillmere.ui.shell")

namespace {

class CloseWatcher final : public QObject {
public:
    CloseWatcher(QObject* context, std::function<void()> closing) : QObject(context), closing_(std::move(closing)) {}

protected:
    // Passes the event on after the callback, so the window still gets its own close handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            closing_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> closing_;
};

} // namespace

namespace ShellWindows {

QQuickWindow* create(QQmlEngine& engine, const QString& file, const QVariantMap& properties) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Shell/") + file));
    if (!component.isReady()) {
        qCWarning(lcShell) << "cannot load" << file << component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (window == nullptr) {
        qCWarning(lcShell) << "cannot make" << file << component.errorString();
        // A root that is no window would otherwise leak; after a failed creation this deletes
        // null, which is harmless.
        delete object;
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting a window that C++ still holds.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

void onClose(QWindow* window, QObject* context, std::function<void()> closing) {
    // The context owns the watcher, so its destruction also removes the filter.
    window->installEventFilter(new CloseWatcher(context, std::move(closing)));
}

void bringForward(QWindow* window) {
    if (window->windowState() & Qt::WindowMinimized) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->requestActivate();
}

Retired::~Retired() {
    for (const QPointer<QQuickWindow>& window : windows_) {
        delete window.data();
    }
}

void Retired::add(QQuickWindow* window) {
    // Pointers to windows already deleted have turned null; dropping them here keeps the list from
    // growing.
    windows_.removeAll(nullptr);
    windows_.push_back(window);
    window->deleteLater();
}

} // namespace ShellWindows
