/*
 * Supplies a permissions object that reports everything as granted and answers each request with
 * true, without asking the system.
 */
#include "app/SystemPermissions.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

class GrantedPermissions final : public SystemPermissions {
public:
    bool screenCapturePreflight() const override { return true; }
    MicrophoneStatus microphoneStatus() const override { return MicrophoneStatus::Authorized; }
    void requestMicrophoneAccess(std::function<void(bool)> done) override { answerLater(std::move(done)); }
    void requestScreenCapture(std::function<void(bool)> done) override { answerLater(std::move(done)); }

private:
    // Queued, so the answer arrives from the application's event loop after the request has
    // returned, never inside the caller; without a running loop it does not come.
    static void answerLater(std::function<void(bool)> done) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
    }
};

} // namespace

std::shared_ptr<SystemPermissions> SystemPermissions::granted() {
    return std::make_shared<GrantedPermissions>();
}
