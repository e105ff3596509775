#include "data/CredentialVault.h"

#include "data/DataLogging.h"
#include "data/Preferences.h"
#include "platform/SecretServiceStore.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <mutex>
#include <optional>

namespace CredentialVault {

namespace {

using Dictionary = QHash<QString, QString>;

const QString vaultAccount = QStringLiteral("vault_v1");
const QString legacyCloudAccount = QStringLiteral("cloud_api_key");

struct Vault {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
    std::optional<Dictionary> cache;
};

Vault& vault() {
    static Vault instance;
    return instance;
}

// Holding the lock.
SecretStore& store(Vault& v) {
    if (!v.store) {
        v.store = std::make_shared<SecretServiceStore>();
    }
    return *v.store;
}

std::optional<Dictionary> decodeDictionary(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    Dictionary dictionary;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        dictionary.insert(it.key(), it.value().toString());
    }
    return dictionary;
}

QByteArray encodeDictionary(const Dictionary& dictionary) {
    QJsonObject object;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void logReadFailure(const SecretStore::Error& error) {
    // The error comes from the store and never holds a secret.
    qCWarning(lcData).noquote() << "CredentialVault read failed: " + error.description();
}

// Writes the dictionary as the vault item, or deletes the item for an empty
// one. Holding the lock.
bool save(Vault& v, const Dictionary& dictionary) {
    if (dictionary.isEmpty()) {
        return store(v).remove(vaultAccount).has_value();
    }
    return store(v).write(vaultAccount, encodeDictionary(dictionary)).has_value();
}

// The dictionary from the cache, else from the store (moving the legacy item
// in when the vault item is missing or unreadable as a dictionary). None when
// the store could not be read: then nothing is cached or changed. Holding the
// lock.
std::optional<Dictionary> load(Vault& v) {
    if (v.cache) {
        return v.cache;
    }
    const auto item = store(v).read(vaultAccount);
    if (!item) {
        logReadFailure(item.error());
        return std::nullopt;
    }
    if (item->has_value()) {
        if (auto dictionary = decodeDictionary(**item)) {
            v.cache = std::move(dictionary);
            return v.cache;
        }
    }

    // No vault item, or one that is not a dictionary of strings: migrate.
    const auto legacy = store(v).read(legacyCloudAccount);
    if (!legacy) {
        logReadFailure(legacy.error());
        return std::nullopt;
    }
    Dictionary dictionary;
    if (legacy->has_value()) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString key = utf8.decode(**legacy);
        if (!utf8.hasError() && !key.isEmpty()) {
            dictionary.insert(legacyCloudAccount, key);
        }
    }
    v.cache = dictionary;
    // The legacy item goes once the vault holds its key, or at once when it
    // held nothing usable; a failed write keeps it for the next launch.
    if (!dictionary.isEmpty()) {
        if (save(v, dictionary)) {
            store(v).remove(legacyCloudAccount);
        }
    } else if (legacy->has_value()) {
        store(v).remove(legacyCloudAccount);
    }
    return dictionary;
}

} // namespace

QString get(const QString& key, const QString& legacyDefaultsKey) {
    if (!legacyDefaultsKey.isEmpty()) {
        const QVariant legacy = Preferences::value(legacyDefaultsKey);
        const QString value = legacy.typeId() == QMetaType::QString ? legacy.toString() : QString();
        if (!value.isEmpty()) {
            if (set(value, key)) {
                Preferences::remove(legacyDefaultsKey);
            }
            return value;
        }
    }
    Vault& v = vault();
    std::scoped_lock lock(v.mutex);
    const auto dictionary = load(v);
    return dictionary ? dictionary->value(key) : QString();
}

bool set(const QString& value, const QString& key) {
    Vault& v = vault();
    std::scoped_lock lock(v.mutex);
    auto dictionary = load(v);
    if (!dictionary) {
        return false;
    }
    if (value.isEmpty()) {
        dictionary->remove(key);
    } else {
        dictionary->insert(key, value);
    }
    // The cache takes the change even when the write fails, so the program
    // goes on with the value the user gave for the rest of the run.
    v.cache = *dictionary;
    return save(v, *dictionary);
}

void useSecretStore(std::shared_ptr<SecretStore> store) {
    Vault& v = vault();
    std::scoped_lock lock(v.mutex);
    v.store = std::move(store);
    v.cache.reset();
}

} // namespace CredentialVault
