// Runs against a real Secret Service: with-keyring.sh starts gnome-keyring in
// a private D-Bus session and sets QUILLMERE_TEST_SECRET_SERVICE.
#include "platform/SecretServiceStore.h"
#include "data/CredentialVault.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

const QString service = QStringLiteral("com.oskel.quillmere");
const QString vault = QStringLiteral("vault_v1");
const QString cloud = QStringLiteral("cloud_api_key");
const QString remote = QStringLiteral("remote_asr_key");

// secret-tool (libsecret-tools) and dbus-send look at the keyring from outside
// the program.
QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(30000)) << arguments.join(' ').toStdString();
    return tool.readAllStandardOutput();
}

QByteArray dbusSend(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("dbus-send"),
               QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets")} +
                   arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput();
}

// Items with the program's service and that account, locked or not, in any
// collection, as the Secret Service itself lists them.
int itemCount(const QString& account) {
    const QByteArray reply = dbusSend(
        {QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
         QStringLiteral("dict:string:string:service,%1,account,%2").arg(service, account)});
    return int(reply.count("object path \"/org/freedesktop/secrets/collection/"));
}

QJsonObject vaultObject() {
    return QJsonDocument::fromJson(secretTool({QStringLiteral("lookup"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), vault}))
        .object();
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILLMERE_TEST_SECRET_SERVICE") != QLatin1String("1")) {
            GTEST_SKIP() << "needs the private gnome-keyring session that with-keyring.sh starts";
        }
        for (const QString& account : {vault, cloud}) {
            ASSERT_TRUE(store.remove(account).has_value());
        }
        CredentialVault::useSecretStore(std::make_shared<SecretServiceStore>());
    }
    void TearDown() override { CredentialVault::useSecretStore(nullptr); }

    SecretServiceStore store;
};

} // namespace

TEST_F(SecretServiceTest, StoreWritesReadsUpdatesAndRemovesOneItem) {
    EXPECT_EQ(store.read(vault).value(), std::nullopt);
    ASSERT_TRUE(store.write(vault, "{\"a\":\"1\"}").has_value());
    EXPECT_EQ(store.read(vault).value(), QByteArray("{\"a\":\"1\"}"));
    ASSERT_TRUE(store.write(vault, "{\"a\":\"2\"}").has_value());
    EXPECT_EQ(store.read(vault).value(), QByteArray("{\"a\":\"2\"}"));
    EXPECT_EQ(itemCount(vault), 1);

    ASSERT_TRUE(store.remove(vault).has_value());
    EXPECT_EQ(store.read(vault).value(), std::nullopt);
    EXPECT_EQ(itemCount(vault), 0);
    EXPECT_TRUE(store.remove(vault).has_value()); // nothing left to remove
}

TEST_F(SecretServiceTest, VaultKeepsBothKeysInOneItemAndDeletesItWhenEmpty) {
    EXPECT_EQ(CredentialVault::get(cloud), QString());
    EXPECT_EQ(itemCount(vault), 0);

    ASSERT_TRUE(CredentialVault::set(QStringLiteral("sk-cloud-1"), cloud));
    ASSERT_TRUE(CredentialVault::set(QStringLiteral("sk-remote"), remote));
    ASSERT_TRUE(CredentialVault::set(QStringLiteral("sk-cloud-2"), cloud));
    EXPECT_EQ(itemCount(vault), 1);
    EXPECT_EQ(vaultObject(), QJsonObject({{cloud, QStringLiteral("sk-cloud-2")},
                                          {remote, QStringLiteral("sk-remote")}}));

    // A new process reads the item back.
    CredentialVault::useSecretStore(std::make_shared<SecretServiceStore>());
    EXPECT_EQ(CredentialVault::get(remote), QStringLiteral("sk-remote"));

    ASSERT_TRUE(CredentialVault::set(QString(), cloud));
    EXPECT_EQ(vaultObject(), QJsonObject({{remote, QStringLiteral("sk-remote")}}));
    ASSERT_TRUE(CredentialVault::set(QString(), remote));
    EXPECT_EQ(itemCount(vault), 0);
}

TEST_F(SecretServiceTest, VaultMigratesTheLegacyItemAndPreference) {
    secretTool({QStringLiteral("store"), QStringLiteral("--label=legacy"),
                QStringLiteral("service"), service, QStringLiteral("account"), cloud},
               "sk-legacy-item");
    ASSERT_EQ(itemCount(cloud), 1);
    EXPECT_EQ(CredentialVault::get(cloud), QStringLiteral("sk-legacy-item"));
    EXPECT_EQ(itemCount(cloud), 0);
    EXPECT_EQ(vaultObject(), QJsonObject({{cloud, QStringLiteral("sk-legacy-item")}}));

    const QString preference = QStringLiteral("deepSeekKey");
    Preferences::setValue(preference, QStringLiteral("sk-legacy-pref"));
    EXPECT_EQ(CredentialVault::get(cloud, preference), QStringLiteral("sk-legacy-pref"));
    EXPECT_FALSE(Preferences::contains(preference));
    EXPECT_EQ(vaultObject(), QJsonObject({{cloud, QStringLiteral("sk-legacy-pref")}}));
    CredentialVault::useSecretStore(std::make_shared<SecretServiceStore>());
    EXPECT_EQ(CredentialVault::get(cloud, preference), QStringLiteral("sk-legacy-pref"));
    ASSERT_TRUE(CredentialVault::set(QString(), cloud));
}

// Runs in a keyring session of its own (see CMakeLists.txt): it leaves the
// keyring locked, and no prompt can unlock it here.
TEST_F(SecretServiceTest, LockedKeyringIsAFailedReadThatChangesNothing) {
    ASSERT_TRUE(CredentialVault::set(QStringLiteral("sk-cloud"), cloud));
    ASSERT_TRUE(CredentialVault::set(QStringLiteral("sk-remote"), remote));

    dbusSend({QStringLiteral("org.freedesktop.Secret.Service.Lock"),
              QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});

    const auto read = store.read(vault);
    ASSERT_FALSE(read.has_value()) << "a locked item must not read as missing";
    EXPECT_EQ(read.error().kind, SecretStore::Error::Kind::Locked)
        << read.error().description().toStdString();
    EXPECT_TRUE(read.error().description().startsWith(QStringLiteral("桌面密钥环已锁定：")))
        << read.error().description().toStdString();

    // A fresh process with a locked keyring: nothing read, nothing written.
    CredentialVault::useSecretStore(std::make_shared<SecretServiceStore>());
    EXPECT_EQ(CredentialVault::get(remote), QString());
    EXPECT_FALSE(CredentialVault::set(QStringLiteral("sk-other"), remote));
    EXPECT_EQ(itemCount(vault), 1);
    EXPECT_EQ(store.read(vault).error().kind, SecretStore::Error::Kind::Locked);
}

// An item of the account made by another tool (secret-tool stores without
// the program's schema): a store would have added a second item beside it,
// and the reader kept finding the old one.
TEST_F(SecretServiceTest, AnItemAnotherToolMadeIsTheOneThatChanges) {
    secretTool({QStringLiteral("store"), QStringLiteral("--label=made by hand"),
                QStringLiteral("service"), service, QStringLiteral("account"), cloud},
               "sk-old");
    ASSERT_EQ(itemCount(cloud), 1);
    EXPECT_EQ(store.read(cloud).value(), QByteArray("sk-old"));

    ASSERT_TRUE(store.write(cloud, "sk-new").has_value());
    EXPECT_EQ(itemCount(cloud), 1);
    EXPECT_EQ(store.read(cloud).value(), QByteArray("sk-new"));
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("service"), service,
                          QStringLiteral("account"), cloud})
                  .trimmed(),
              QByteArray("sk-new"));

    ASSERT_TRUE(store.remove(cloud).has_value());
    EXPECT_EQ(itemCount(cloud), 0);
}
