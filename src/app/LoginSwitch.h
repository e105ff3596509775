#pragma once

#include "app/StateField.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LoginItem;

// Whether the program starts when the user logs in, as the desktop's login
// item says, and the switch that turns it over. Without a login item (no
// desktop to ask) it stays off and the switch does nothing. Owned by the
// application state; main thread only.
class LoginSwitch final : public QObject {
    Q_OBJECT
    QM_PROPERTY(bool, launchAtLogin, LaunchAtLogin)

public:
    struct Hooks {
        std::function<void(const QString&)> showNotice;
    };

    LoginSwitch(std::shared_ptr<LoginItem> item, Hooks hooks, QObject* parent = nullptr);
    ~LoginSwitch() override;

    // Turns the login item over; a refusal says why in the notice. Either
    // way the field shows what the desktop will really do afterwards.
    Q_INVOKABLE void toggle();

private:
    const std::shared_ptr<LoginItem> item_;
    const Hooks hooks_;
};
