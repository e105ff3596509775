#include "platform/InMemorySecretStore.h"

auto InMemorySecretStore::read(const QString& account)
    -> std::expected<std::optional<QByteArray>, Error> {
    std::scoped_lock lock(mutex_);
    ++reads_;
    if (readFailure_ && (readFailureAccount_.isEmpty() || readFailureAccount_ == account)) {
        return std::unexpected(*readFailure_);
    }
    const auto it = items_.constFind(account);
    if (it == items_.constEnd()) {
        return std::optional<QByteArray>{};
    }
    return std::optional<QByteArray>{*it};
}

auto InMemorySecretStore::write(const QString& account, const QByteArray& data)
    -> std::expected<void, Error> {
    std::scoped_lock lock(mutex_);
    ++writes_;
    if (writeFailure_) {
        return std::unexpected(*writeFailure_);
    }
    items_.insert(account, data);
    return {};
}

auto InMemorySecretStore::remove(const QString& account) -> std::expected<void, Error> {
    std::scoped_lock lock(mutex_);
    if (removeFailure_) {
        return std::unexpected(*removeFailure_);
    }
    items_.remove(account);
    return {};
}

void InMemorySecretStore::failReads(std::optional<Error> error, const QString& onlyAccount) {
    std::scoped_lock lock(mutex_);
    readFailure_ = std::move(error);
    readFailureAccount_ = onlyAccount;
}

void InMemorySecretStore::failWrites(std::optional<Error> error) {
    std::scoped_lock lock(mutex_);
    writeFailure_ = std::move(error);
}

void InMemorySecretStore::failRemovals(std::optional<Error> error) {
    std::scoped_lock lock(mutex_);
    removeFailure_ = std::move(error);
}

std::optional<QByteArray> InMemorySecretStore::item(const QString& account) const {
    std::scoped_lock lock(mutex_);
    const auto it = items_.constFind(account);
    return it == items_.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

void InMemorySecretStore::putItem(const QString& account, const QByteArray& data) {
    std::scoped_lock lock(mutex_);
    items_.insert(account, data);
}

int InMemorySecretStore::readCount() const {
    std::scoped_lock lock(mutex_);
    return reads_;
}

int InMemorySecretStore::writeCount() const {
    std::scoped_lock lock(mutex_);
    return writes_;
}
