#pragma once

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

// How a later launch reaches the instance already running in the session:
// it asks, over the session bus, for the running instance's panel, and the
// running instance brings it to the front. The call carries nothing, and the
// session bus admits only the user's own programs.
namespace RunningInstance {

inline constexpr auto objectPath = "/com/oskel/quillmere/Instance";
inline constexpr auto interfaceName = "com.oskel.quillmere.Instance";

// The later launch's side: true once the running instance (the owner of the
// session's one-instance name) has answered within `timeout`.
bool askToShowPanel(QDBusConnection bus, std::chrono::milliseconds timeout);

} // namespace RunningInstance

// The running instance's side: answers ShowPanel by running `showPanel` on
// the main thread.
class RunningInstanceService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.oskel.quillmere.Instance")

public:
    explicit RunningInstanceService(std::function<void()> showPanel, QObject* parent = nullptr);
    // False (with a warning) when the object could not be registered.
    bool registerOn(QDBusConnection bus);

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPanel();

private:
    std::function<void()> showPanel_;
};
