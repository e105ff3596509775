#pragma once

#include <QString>

#include <expected>

// Whether the program starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // Fails with the reason in the user's language.
    virtual std::expected<void, QString> setEnabled(bool enabled) = 0;
};
