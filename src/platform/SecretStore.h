#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Items of the desktop's secret store, each found by the program's service
// name and an account name. "No such item" and "could not read" are different
// answers: a caller must never take a failed read for an empty store.
class SecretStore {
public:
    struct Error {
        enum class Kind {
            Unavailable, // no session bus or no secret service answering
            Locked,      // the item's keyring is locked and was not unlocked
            Failed,      // any other refusal or D-Bus error
        };
        Kind kind = Kind::Failed;
        QString detail{}; // the service's message; never holds a secret

        QString description() const;
    };

    virtual ~SecretStore() = default;

    // The item's data, none when there is no such item, or why it could not
    // be read.
    virtual std::expected<std::optional<QByteArray>, Error> read(const QString& account) = 0;

    // Creates the item or replaces the data of the existing one (never a
    // second item for the same account).
    virtual std::expected<void, Error> write(const QString& account, const QByteArray& data) = 0;

    // Deletes the item; a missing item is no error.
    virtual std::expected<void, Error> remove(const QString& account) = 0;
};
