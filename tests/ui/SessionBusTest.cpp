// The one-instance name, the appearance portal and the relaunch, against a
// private session bus and stand-in programs.
#include "AppHarness.h"
#include "support/QtPrinters.h"
#include "ui/components/Appearance.h"
#include "ui/shell/ProgramStart.h"
#include "ui/shell/RunningInstance.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
public:
    // `config`: a configuration file in place of the session bus's own.
    explicit PrivateBus(const QString& config = {}) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            return;
        }
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {config.isEmpty() ? QStringLiteral("--session")
                                        : QStringLiteral("--config-file=") + config,
                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool up() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

TEST(OneInstance, ASecondClaimFailsAndARelaunchWaitsForTheFirstToGo) {
    PrivateBus bus;
    if (!bus.up()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    const QString name = QString::fromLatin1(ProgramStart::busName);
    QDBusConnection first = bus.connect(QStringLiteral("first"));
    QDBusConnection second = bus.connect(QStringLiteral("second"));
    EXPECT_EQ(ProgramStart::claimInstance(first, name, std::chrono::milliseconds(0)), ProgramStart::Claim::Owned);
    EXPECT_EQ(ProgramStart::claimInstance(second, name, std::chrono::milliseconds(0)),
              ProgramStart::Claim::AlreadyRunning);

    // The old instance quits while the new one waits.
    std::thread quitting([&first, name] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.unregisterService(name);
    });
    EXPECT_EQ(ProgramStart::claimInstance(second, name, std::chrono::seconds(5)), ProgramStart::Claim::Owned);
    quitting.join();

    EXPECT_EQ(ProgramStart::claimInstance(QDBusConnection(QStringLiteral("nowhere")), name,
                                          std::chrono::milliseconds(0)),
              ProgramStart::Claim::NoBus);
}

// A bus whose policy refuses the name (another user's, or one set up so) was
// taken for a running instance that did not answer, and the program did not
// start at all.
TEST(OneInstance, ABusThatRefusesTheNameIsNoRunningInstance) {
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The session bus's own rules, less the program's name.
    file.write("<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <deny own=\"com.oskel.quillmere\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    file.close();
    PrivateBus bus(config);
    if (!bus.up()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    EXPECT_EQ(ProgramStart::claimInstance(bus.connect(QStringLiteral("refused")),
                                          QString::fromLatin1(ProgramStart::busName),
                                          std::chrono::milliseconds(0)),
              ProgramStart::Claim::Refused);
}

TEST(OneInstance, ALaterLaunchAsksTheOwnerOfTheNameToShowItsPanel) {
    PrivateBus bus;
    if (!bus.up()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QDBusConnection later = bus.connect(QStringLiteral("later"));
    // Nobody runs: the answer is no, at once.
    EXPECT_FALSE(RunningInstance::askToShowPanel(later, std::chrono::seconds(5)));

    QDBusConnection running = bus.connect(QStringLiteral("running"));
    ASSERT_EQ(ProgramStart::claimInstance(running, QString::fromLatin1(ProgramStart::busName),
                                          std::chrono::milliseconds(0)),
              ProgramStart::Claim::Owned);
    // The call blocks its thread; the running side answers on this one. It
    // owns the name a moment before it answers on it (still starting).
    std::atomic<bool> answered{false};
    std::thread asking([&] { answered = RunningInstance::askToShowPanel(later, std::chrono::seconds(5)); });
    waitUntil([] { return false; }, 300);
    int shown = 0;
    RunningInstanceService service([&shown] { ++shown; });
    EXPECT_TRUE(service.registerOn(running));
    EXPECT_TRUE(waitUntil([&] { return shown == 1; }));
    asking.join();
    EXPECT_TRUE(answered);
}

// The desktop portal's settings interface, answering color-scheme; its
// change signal is sent by the test.
class FakePortal final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint scheme = 1;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant());
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }

};

TEST(AppearancePortal, ReadsTheSchemeAndFollowsItsChanges) {
    PrivateBus bus;
    if (!bus.up()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QObject portalObject;
    new FakePortal(&portalObject);
    QDBusConnection service = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portalObject));

    qunsetenv("QUILLMERE_APPEARANCE");
    Appearance appearance;
    appearance.followPortal(bus.connect(QStringLiteral("client")));
    ASSERT_TRUE(waitUntil([&] { return appearance.isDark(); }));

    int changes = 0;
    QObject::connect(&appearance, &Appearance::schemeChanged, [&] { ++changes; });
    // The client learns who owns the portal's name on its own time; until
    // then a signal may pass it by, so the change is announced until heard.
    const auto announce = [&](const QString& key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
        service.send(signal);
    };
    ASSERT_TRUE(waitUntil([&] {
        announce(QStringLiteral("color-scheme"), 2);
        return !appearance.isDark();
    }));
    // Other settings change nothing; an override wins over the portal.
    announce(QStringLiteral("accent-color"), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(appearance.isDark());
    appearance.setOverride(Appearance::Scheme::Dark);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(changes, 2);
}

TEST(Relaunch, StartsTheProgramByItsPathWhateverThePathHolds) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/it's \"odd\" $(touch pwned); a & b");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/quillmere");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(Relaunch::start(program));
    QFile arguments(folder + QStringLiteral("/arguments"));
    ASSERT_TRUE(waitUntil([&] { return arguments.exists() && arguments.size() > 0; }));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll(), QByteArray("--after-relaunch\n"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    EXPECT_FALSE(Relaunch::start(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(Relaunch::start(QString()));
}

} // namespace

#include "SessionBusTest.moc"
