#pragma once

#include <QString>

#include <memory>

class SecretStore;

// The program's secrets ("cloud_api_key", "remote_asr_key") as one JSON
// object of strings in the single secret-store item "vault_v1", read once per
// process and then served from memory under one lock. Safe from any thread.
//
// A read that fails (locked keyring, no daemon, D-Bus error) is never taken
// for an empty vault: nothing is cached, overwritten or deleted, and the next
// call reads again. Secrets are never logged and never kept anywhere else.
namespace CredentialVault {

inline constexpr const char* cloudAPIKey = "cloud_api_key";
inline constexpr const char* remoteASRKey = "remote_asr_key";

// The secret under `key`, or an empty string when there is none or the store
// cannot be read. With a legacy preference named that holds a non-empty
// string, that string moves into the vault first (the preference is removed
// once the vault holds it) and is returned.
QString get(const QString& key, const QString& legacyDefaultsKey = {});

// Stores the value under `key` (an empty value removes the key; a vault left
// empty deletes the item) and returns whether the store accepted the write.
// When the vault cannot be read first, nothing is written and the result is
// false.
bool set(const QString& value, const QString& key);

// Replaces the store (the Secret Service by default) and forgets the cache.
void useSecretStore(std::shared_ptr<SecretStore> store);

} // namespace CredentialVault
