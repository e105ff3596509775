#pragma once

#include "platform/SecretStore.h"

// The Secret Service (gnome-keyring, KWallet, ...) through libsecret's
// synchronous calls, which run their own loop and so work from any thread
// without a Qt event loop. Items carry the attributes "service" and
// "account"; they are written to the default collection.
class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(QString service = QStringLiteral("com.oskel.quillmere"));

    std::expected<std::optional<QByteArray>, Error> read(const QString& account) override;
    std::expected<void, Error> write(const QString& account, const QByteArray& data) override;
    std::expected<void, Error> remove(const QString& account) override;

private:
    QByteArray service_;
};
