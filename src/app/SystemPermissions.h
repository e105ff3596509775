#pragma once

#include <functional>
#include <memory>

// Screen-recording and microphone consent. Linux asks none for the sound
// server, so the live form grants everything; the checks stay so that a
// sandboxed build can answer otherwise, and tests drive the refusals.
class SystemPermissions {
public:
    enum class MicrophoneStatus { Authorized, NotDetermined, Denied, Restricted };

    virtual ~SystemPermissions() = default;
    virtual bool screenCapturePreflight() const = 0;
    virtual MicrophoneStatus microphoneStatus() const = 0;
    // The answer arrives later on the main thread.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> done) = 0;
    virtual void requestScreenCapture(std::function<void(bool granted)> done) = 0;

    static std::shared_ptr<SystemPermissions> granted();
};
