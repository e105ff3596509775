/*
 * Exercises a vault that keeps several keys as members of one JSON object in a single store item
 * and serves them from memory after the first successful load. That load also takes in a key left
 * in an older item or preference, and the old copy goes only once the vault item is written. The
 * vault is reached through static calls, so the fixture hands it an in-memory store, and handing
 * one over again drops the cache. Tests arrange the store and its failure switches first, then
 * compare what callers are told with what the store really holds. The last test uses the real
 * Secret Service store with no bus to reach.
 */
#include "data/CredentialVault.h"
#include "data/Preferences.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SecretServiceStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <thread>
#include <vector>

namespace {

using Kind = SecretStore::Error::Kind;

const QString vault = QStringLiteral("vault_v1");
// Names two things: a member inside the vault's object, and the older stand-alone item that is
// moved into it.
const QString cloud = QStringLiteral("cloud_api_key");
const QString remote = QStringLiteral("remote_asr_key");
const QString legacyPreference = QStringLiteral("deepSeekKey");

// A missing item and unreadable JSON both give an empty object here, so tests that must tell
// "absent" from "empty" ask store->item(vault) directly.
QJsonObject itemObject(const InMemorySecretStore& store) {
    return QJsonDocument::fromJson(store.item(vault).value_or(QByteArray())).object();
}

QByteArray dictionary(std::initializer_list<std::pair<const char*, const char*>> members) {
    QJsonObject o;
    for (const auto& [k, v] : members) {
        o.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Preferences and the vault's store outlive a single test, so both are reset before and after each
// one.
class CredentialVaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::remove(legacyPreference);
        CredentialVault::useSecretStore(store);
    }
    void TearDown() override {
        Preferences::remove(legacyPreference);
        CredentialVault::useSecretStore(nullptr);
    }
    // A new process: the cache is gone, the store keeps its items.
    void relaunch() { CredentialVault::useSecretStore(store); }

    // Shared with the vault, so a test can change items or failure switches under it. A test that
    // assigns a new store must call relaunch(), or the vault goes on using the previous one.
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
};

} // namespace

// The first get pays for both reads; the second, for another key, adds none, because "nothing
// stored" is remembered too.
TEST_F(CredentialVaultTest, NothingStoredReadsEmptyAndWritesNothing) {
    EXPECT_EQ(CredentialVault::get(cloud, legacyPreference), QString());
    EXPECT_EQ(CredentialVault::get(remote), QString());
    EXPECT_EQ(store->writeCount(), 0);
    EXPECT_FALSE(store->item(vault));
    // Read once per process, then served from memory.
    EXPECT_EQ(store->readCount(), 2); // the vault item and the legacy item
}

TEST_F(CredentialVaultTest, KeepsBothKeysInOneItemAndDeletesItWhenEmpty) {
    EXPECT_TRUE(CredentialVault::set(QStringLiteral("sk-cloud"), cloud));
    EXPECT_TRUE(CredentialVault::set(QStringLiteral("  "), remote)); // blanks are a value
    EXPECT_TRUE(CredentialVault::set(QStringLiteral("sk-remote"), remote));
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-cloud")},
                                               {remote, QStringLiteral("sk-remote")}}));

    relaunch();
    EXPECT_EQ(CredentialVault::get(remote), QStringLiteral("sk-remote"));
    // An empty value removes the key. After the relaunch the other key exists only in the store,
    // so it has to be loaded before the item is rewritten without this one.
    EXPECT_TRUE(CredentialVault::set(QString(), cloud));
    EXPECT_EQ(itemObject(*store), QJsonObject({{remote, QStringLiteral("sk-remote")}}));
    EXPECT_TRUE(CredentialVault::set(QString(), remote));
    EXPECT_FALSE(store->item(vault));
}

TEST_F(CredentialVaultTest, MovesTheLegacyItemIntoTheVault) {
    store->putItem(cloud, "sk-legacy");
    // Asking for a different key is enough to trigger the move: it belongs to loading, not to the
    // key asked for.
    EXPECT_EQ(CredentialVault::get(remote), QString());
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-legacy")}}));
    EXPECT_FALSE(store->item(cloud));

    // An empty or non-UTF-8 legacy item holds nothing to move and is removed.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("\xff\xfe")}) {
        // A new store for each case; the vault item written above would otherwise answer for the
        // key.
        store = std::make_shared<InMemorySecretStore>();
        store->putItem(cloud, unusable);
        relaunch();
        EXPECT_EQ(CredentialVault::get(cloud), QString());
        EXPECT_FALSE(store->item(cloud));
        EXPECT_FALSE(store->item(vault));
    }
}

TEST_F(CredentialVaultTest, KeepsTheLegacyItemWhenTheVaultCannotBeWritten) {
    store->putItem(cloud, "sk-legacy");
    store->failWrites(SecretStore::Error{Kind::Locked});
    // The caller still gets the key although the move failed; the old item is then the only stored
    // copy and has to stay.
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-legacy"));
    EXPECT_EQ(store->item(cloud), QByteArray("sk-legacy"));

    store->failWrites(std::nullopt);
    // Loading again is what retries the move.
    relaunch();
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-legacy"));
    EXPECT_FALSE(store->item(cloud));
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-legacy")}}));
}

TEST_F(CredentialVaultTest, MovesTheLegacyPreferenceOnceTheVaultHoldsIt) {
    // The vault already holds another key, so the move has to add to the object and not replace
    // it.
    store->putItem(vault, dictionary({{"remote_asr_key", "sk-remote"}}));
    Preferences::setValue(legacyPreference, QStringLiteral("sk-pref"));

    store->failWrites(SecretStore::Error{Kind::Failed});
    EXPECT_EQ(CredentialVault::get(cloud, legacyPreference), QStringLiteral("sk-pref"));
    EXPECT_TRUE(Preferences::contains(legacyPreference)); // not stored yet, so kept

    store->failWrites(std::nullopt);
    relaunch();
    EXPECT_EQ(CredentialVault::get(cloud, legacyPreference), QStringLiteral("sk-pref"));
    EXPECT_FALSE(Preferences::contains(legacyPreference));
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-pref")},
                                               {remote, QStringLiteral("sk-remote")}}));
    // With the preference gone, this launch can find the key only in the vault.
    relaunch();
    EXPECT_EQ(CredentialVault::get(cloud, legacyPreference), QStringLiteral("sk-pref"));
}

TEST_F(CredentialVaultTest, AVaultItemThatIsNotADictionaryOfStringsReadsEmpty) {
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("[\"a\"]"), QByteArray("{\"cloud_api_key\":1}")}) {
        SCOPED_TRACE(bad.toStdString());
        store = std::make_shared<InMemorySecretStore>();
        store->putItem(vault, bad);
        relaunch();
        EXPECT_EQ(CredentialVault::get(cloud), QString());
        EXPECT_EQ(store->item(vault), bad); // left until the next write
        EXPECT_TRUE(CredentialVault::set(QStringLiteral("sk-new"), remote));
        // The write starts from an empty object: in the third case the numeric cloud member is
        // dropped, not carried over.
        EXPECT_EQ(itemObject(*store), QJsonObject({{remote, QStringLiteral("sk-new")}}));
    }
}

// A store that cannot be read (locked keyring, no daemon, D-Bus error) is not
// an empty store: no write may replace the item, no legacy secret may go.
TEST_F(CredentialVaultTest, AFailedReadCachesNothingAndOverwritesNothing) {
    for (Kind kind : {Kind::Locked, Kind::Unavailable, Kind::Failed}) {
        store = std::make_shared<InMemorySecretStore>();
        const QByteArray stored =
            dictionary({{"cloud_api_key", "sk-a"}, {"remote_asr_key", "sk-b"}});
        store->putItem(vault, stored);
        relaunch();
        Preferences::setValue(legacyPreference, QStringLiteral("sk-pref"));

        store->failReads(SecretStore::Error{kind, QStringLiteral("refused")});
        EXPECT_EQ(CredentialVault::get(remote), QString());
        EXPECT_FALSE(CredentialVault::set(QStringLiteral("sk-c"), remote));
        // Removing a key is refused as well, since the other key in the unread item would be lost
        // with it.
        EXPECT_FALSE(CredentialVault::set(QString(), remote));
        // The vault holds "sk-a" but cannot be read, so the preference answers for now and is not
        // moved.
        EXPECT_EQ(CredentialVault::get(cloud, legacyPreference), QStringLiteral("sk-pref"));
        EXPECT_TRUE(Preferences::contains(legacyPreference));
        EXPECT_EQ(store->writeCount(), 0);
        EXPECT_EQ(store->item(vault), stored);

        // The next call reads again and finds both keys.
        store->failReads(std::nullopt);
        EXPECT_EQ(CredentialVault::get(remote), QStringLiteral("sk-b"));
        EXPECT_TRUE(CredentialVault::set(QStringLiteral("sk-c"), remote));
        EXPECT_EQ(itemObject(*store),
                  QJsonObject({{cloud, QStringLiteral("sk-a")}, {remote, QStringLiteral("sk-c")}}));
        Preferences::remove(legacyPreference);
    }
}

TEST_F(CredentialVaultTest, AFailedLegacyReadKeepsTheLegacyItem) {
    store->putItem(cloud, "sk-legacy");
    // Only the old item fails to read; the vault item is simply absent.
    store->failReads(SecretStore::Error{Kind::Locked}, cloud);
    EXPECT_FALSE(CredentialVault::set(QStringLiteral("sk-remote"), remote));
    EXPECT_EQ(store->item(cloud), QByteArray("sk-legacy"));
    EXPECT_FALSE(store->item(vault));

    store->failReads(std::nullopt);
    // No relaunch is needed: the failed load was not cached, so this call loads again and stores
    // the moved key and the new one together.
    EXPECT_TRUE(CredentialVault::set(QStringLiteral("sk-remote"), remote));
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-legacy")},
                                               {remote, QStringLiteral("sk-remote")}}));
    EXPECT_FALSE(store->item(cloud));
}

TEST_F(CredentialVaultTest, AFailedWriteKeepsTheNewValueForThisRunOnly) {
    store->putItem(vault, dictionary({{"cloud_api_key", "sk-old"}}));
    store->failWrites(SecretStore::Error{Kind::Failed});
    // False means "not stored"; the new value is in memory all the same, as the next line shows.
    EXPECT_FALSE(CredentialVault::set(QStringLiteral("sk-new"), cloud));
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-new"));
    store->failWrites(std::nullopt);
    relaunch();
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-old"));
}

// Removing the last key deletes the item; when the keychain refuses that,
// the write reports failure, the run goes on without the key and the next
// launch finds the old item again. A legacy item that cannot be removed
// stays where it is; the key it held is in the vault all the same.
TEST_F(CredentialVaultTest, AFailedRemovalIsReportedAndLosesNothing) {
    store->putItem(vault, dictionary({{"cloud_api_key", "sk-old"}}));
    store->failRemovals(SecretStore::Error{Kind::Locked});
    EXPECT_FALSE(CredentialVault::set(QString(), cloud));
    EXPECT_EQ(CredentialVault::get(cloud), QString());
    EXPECT_EQ(itemObject(*store), QJsonObject({{cloud, QStringLiteral("sk-old")}}));
    relaunch();
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-old"));

    // A key with content reaches the vault although its old item stays; an empty one leaves
    // nothing to write, and itemObject() gives an empty object.
    for (const QByteArray& legacy : {QByteArray("sk-legacy"), QByteArray()}) {
        SCOPED_TRACE(legacy.toStdString());
        store = std::make_shared<InMemorySecretStore>();
        store->putItem(cloud, legacy);
        store->failRemovals(SecretStore::Error{Kind::Failed});
        relaunch();
        EXPECT_EQ(CredentialVault::get(cloud), QString::fromLatin1(legacy));
        EXPECT_EQ(store->item(cloud), legacy);
        EXPECT_EQ(itemObject(*store), legacy.isEmpty()
                                          ? QJsonObject()
                                          : QJsonObject({{cloud, QString::fromLatin1(legacy)}}));
    }
}

// Every write replaces the whole item, so two overlapping updates could drop each other's member.
// Eight threads each write their own key 20 times, v0 to v19, so eight members reading v19 must
// remain.
TEST_F(CredentialVaultTest, ConcurrentWritersKeepEveryKey) {
    {
        // The jthreads join when this scope closes, so the item is read only after the last write.
        std::vector<std::jthread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < 20; ++i) {
                    CredentialVault::set(QStringLiteral("v%1").arg(i),
                                         QStringLiteral("k%1").arg(t));
                    // Reads the neighbour's key (thread 7 reads k0) to mix reads with writes; the
                    // value depends on timing and is not checked.
                    CredentialVault::get(QStringLiteral("k%1").arg((t + 1) % 8));
                }
            });
        }
    }
    const QJsonObject item = itemObject(*store);
    ASSERT_EQ(item.size(), 8);
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(item.value(QStringLiteral("k%1").arg(t)).toString(), QStringLiteral("v19"));
    }
}

// Without a session bus there is no Secret Service: that is a failed read,
// never an empty keychain.
TEST(SecretServiceStoreWithoutBus, ReportsUnavailable) {
    // Set before the store is used, so that connecting to the bus fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmere-test-bus");
    SecretServiceStore store;
    const auto read = store.read(QStringLiteral("vault_v1"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, SecretStore::Error::Kind::Unavailable);
    EXPECT_FALSE(read.error().description().isEmpty());
    EXPECT_FALSE(store.write(QStringLiteral("vault_v1"), "{}").has_value());

    // Through the vault, the unavailable store counts as a failed load, so set reports failure.
    auto shared = std::make_shared<SecretServiceStore>();
    CredentialVault::useSecretStore(shared);
    EXPECT_FALSE(CredentialVault::set(QStringLiteral("sk"), QStringLiteral("cloud_api_key")));
    // This test has no fixture to take its store out of the vault again.
    CredentialVault::useSecretStore(nullptr);
}
