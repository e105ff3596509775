#pragma once

#include "platform/SecretStore.h"

#include <QHash>

#include <mutex>

// A secret store held in memory, for tests: it can be told to fail reads,
// writes or removals the way a locked keyring or a missing daemon would.
class InMemorySecretStore final : public SecretStore {
public:
    std::expected<std::optional<QByteArray>, Error> read(const QString& account) override;
    std::expected<void, Error> write(const QString& account, const QByteArray& data) override;
    std::expected<void, Error> remove(const QString& account) override;

    // Every later call of that kind fails with the error, until reset to
    // none; reads can be made to fail for one account only.
    void failReads(std::optional<Error> error, const QString& onlyAccount = {});
    void failWrites(std::optional<Error> error);
    void failRemovals(std::optional<Error> error);

    // Direct access that bypasses the failures and the counters.
    std::optional<QByteArray> item(const QString& account) const;
    void putItem(const QString& account, const QByteArray& data);

    int readCount() const;
    int writeCount() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, QByteArray> items_;
    std::optional<Error> readFailure_;
    QString readFailureAccount_;
    std::optional<Error> writeFailure_;
    std::optional<Error> removeFailure_;
    int reads_ = 0;
    int writes_ = 0;
};
