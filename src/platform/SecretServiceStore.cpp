// libsecret (through GLib) must come before any Qt header that defines the
// "signals" keyword, which GIO uses as a member name.
#include <libsecret/secret.h>

#include "platform/SecretServiceStore.h"

#include <memory>

namespace {

// Matches items by the two attributes alone, whatever schema wrote them.
const SecretSchema schema = {
    "com.oskel.quillmere.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};

struct HashUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

SecretStore::Error toError(const GError* error) {
    using Kind = SecretStore::Error::Kind;
    const QString detail = error ? QString::fromUtf8(error->message) : QString();
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        return {Kind::Locked, detail};
    }
    if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) {
        const bool unreachable =
            error->domain == G_IO_ERROR ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_FILE_NOT_FOUND);
        return {unreachable ? Kind::Unavailable : Kind::Failed, detail};
    }
    return {Kind::Failed, detail};
}

using ItemList = std::unique_ptr<GList, ItemListFree>;

// Every item of the account, whatever wrote it (another tool's has no schema
// of ours, or another one) and in whichever collection; empty for none.
// Locked items are listed too (and an unlock is asked for), so that a locked
// keyring is reported as such instead of looking empty.
std::expected<ItemList, SecretStore::Error>
accountItems(const QByteArray& service, const QString& account, SecretSearchFlags more) {
    GError* rawError = nullptr;
    std::unique_ptr<SecretService, ObjectUnref> secretService(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (!secretService) {
        return std::unexpected(
            SecretStore::Error{SecretStore::Error::Kind::Unavailable,
                               error ? QString::fromUtf8(error->message) : QString()});
    }
    const QByteArray accountBytes = account.toUtf8();
    std::unique_ptr<GHashTable, HashUnref> attributes(secret_attributes_build(
        &schema, "service", service.constData(), "account", accountBytes.constData(), nullptr));
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | more);
    rawError = nullptr;
    ItemList items(secret_service_search_sync(secretService.get(), &schema, attributes.get(), flags,
                                              nullptr, &rawError));
    error.reset(rawError);
    if (error) {
        return std::unexpected(toError(error.get()));
    }
    return items;
}

} // namespace

SecretServiceStore::SecretServiceStore(QString service) : service_(service.toUtf8()) {}

auto SecretServiceStore::read(const QString& account)
    -> std::expected<std::optional<QByteArray>, Error> {
    const auto items = accountItems(service_, account, SECRET_SEARCH_LOAD_SECRETS);
    if (!items) {
        return std::unexpected(items.error());
    }
    if (!*items) {
        return std::optional<QByteArray>{};
    }
    for (GList* node = items->get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            continue;
        }
        std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
        if (!value) {
            continue;
        }
        gsize length = 0;
        const gchar* data = secret_value_get(value.get(), &length);
        return std::optional<QByteArray>{QByteArray(data, qsizetype(length))};
    }
    return std::unexpected(
        Error{Error::Kind::Locked, QStringLiteral("the item's keyring stayed locked")});
}

auto SecretServiceStore::write(const QString& account, const QByteArray& data)
    -> std::expected<void, Error> {
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray label = QByteArrayLiteral("Quillmere (") + accountBytes + ')';
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(data.constData(), data.size(), "text/plain"));

    // An item of the account that another tool made (without our schema, or
    // in another collection) would not be replaced by a store, which would
    // add a second item beside it; the reader may find either. The items
    // that exist are changed instead, so that every one holds the new data.
    const auto items = accountItems(service_, account, SECRET_SEARCH_NONE);
    if (!items) {
        return std::unexpected(items.error());
    }
    if (*items) {
        bool changed = false;
        for (GList* node = items->get(); node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            if (secret_item_get_locked(item)) {
                continue;
            }
            GError* rawError = nullptr;
            const gboolean set = secret_item_set_secret_sync(item, value.get(), nullptr, &rawError);
            ErrorPtr error(rawError);
            if (!set || error) {
                return std::unexpected(toError(error.get()));
            }
            changed = true;
        }
        if (!changed) {
            return std::unexpected(
                Error{Error::Kind::Locked, QStringLiteral("the item's keyring stayed locked")});
        }
        return {};
    }

    GError* rawError = nullptr;
    // A new item, in the default collection.
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr, &rawError,
        "service", service_.constData(), "account", accountBytes.constData(), nullptr);
    ErrorPtr error(rawError);
    if (!stored || error) {
        return std::unexpected(toError(error.get()));
    }
    return {};
}

auto SecretServiceStore::remove(const QString& account) -> std::expected<void, Error> {
    const QByteArray accountBytes = account.toUtf8();
    GError* rawError = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(&schema, nullptr, &rawError, "service", service_.constData(),
                               "account", accountBytes.constData(), nullptr);
    ErrorPtr error(rawError);
    if (error) {
        return std::unexpected(toError(error.get()));
    }
    return {};
}
