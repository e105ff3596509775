/*
 * Gives the update tests a program state whose update service, disk image and system tools are
 * under the test's control. SetUp() registers the service's replies, starts the server and writes
 * shell scripts in place of hdiutil, ditto, codesign and the shell. A test then sets what is
 * served with buildImage() and announce(), and calls make() for a state that points at the server
 * and the scripts. Scripts and tests talk through files in the harness's home folder: a mark that
 * the attach has begun, a gate that can hold it, and the log of the swap arguments.
 */
#pragma once

// The update service on a loopback server, stand-ins for the disk-image,
// copy and signing tools and for the shell that would run the swap script,
// and the state built on them.
#include "BackendTestSupport.h"
#include "RecordingServer.h"
#include "support/HostileReplies.h"
#include "support/ServedReply.h"

#include "update/AppUpdateTransport.h"
#include "update/StandIns.h"
#include "update/UpdateTempFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include <atomic>

// Declared inline so that several test files can include this header and still share one
// definition.
inline const QString completedKey = QStringLiteral("qmPostUpdateCompletedVersion");
inline const QString reopenKey = QStringLiteral("qmReopenSettingsAfterAutoUpdate");
inline const QString dismissedKey = QStringLiteral("qmDismissedUpdateVersion");
inline constexpr qsizetype block = URLSessionUpdateTransport::writeBlockBytes;

// The version must parse, since the result is dereferenced without a check.
inline AppReleaseManifest manifest(const char* version) {
    AppReleaseManifest m;
    m.version = *SemanticVersion::parse(QString::fromLatin1(version));
    m.downloadURL = QUrl(QStringLiteral("http://127.0.0.1:9/x.dmg"));
    return m;
}

// Matches staging folders by their name prefix. A missing temp folder counts as nothing staged.
inline QStringList stagingFolders() {
    const auto temp = UpdateTempFolder::path();
    return temp ? QDir(*temp).entryList({QStringLiteral("qm-stage-*")}, QDir::Dirs | QDir::Hidden)
                : QStringList();
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.loop.server.Get("/svc/api/public/config",
                               [this](const httplib::Request& req, httplib::Response& res) {
                                   // The request is recorded on arrival, before any hold, so
                                   // requests() counts it while its answer is still outstanding.
                                   server.record(req);
                                   // Gives up after 4000 rounds of 5 ms, about 20 seconds, so a
                                   // test that never clears the flag does not hang the server.
                                   for (int i = 0; i < 4000 && holdConfig; ++i) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                   }
                                   config.answer(res, "application/json");
                               });
        server.loop.server.Get("/svc/downloads/image.dmg",
                               [this](const httplib::Request& req, httplib::Response& res) {
                                   server.record(req);
                                   image.answer(res, "application/octet-stream");
                               });
        // One block at once, then a byte now and then until the test ends.
        server.loop.server.Get(
            "/svc/downloads/slow.dmg", [this](const httplib::Request& req, httplib::Response& res) {
                server.record(req);
                // The first part is one byte more than a block out of ten announced, which brings
                // the progress just past 0.1. The reply goes on until the server is released, so a
                // test that needs it to end earlier has to call release().
                HostileReplies::trickle(
                    res,
                    {.announced = size_t(10 * block), .first = std::string(size_t(block + 1), 'q')},
                    [this] { return !server.released(); });
            });
        // Comes after the routes are registered, so none is missing when the first request
        // arrives.
        ASSERT_TRUE(server.start());

        const QString bin = harness.home() + QStringLiteral("/tools");
        tools.hdiutil = bin + QStringLiteral("/hdiutil");
        tools.ditto = bin + QStringLiteral("/ditto");
        tools.codesign = bin + QStringLiteral("/codesign");
        tools.shell = bin + QStringLiteral("/shell");
        // The image is a tar archive of the bundle; attaching unpacks it.
        // With the gate armed, attaching waits until the test opens it.
        ASSERT_TRUE(StandIns::writeExecutable(tools.hdiutil, "started='" + startedMark().toUtf8() +
                                                                 "'; gate='" + gate().toUtf8() +
                                                                 "'\n" +
                                                                 R"SH(case "$1" in
attach)
    touch "$started"
    while [ -e "$gate.armed" ] && [ ! -e "$gate" ]; do sleep 0.02; done
    tar -xf "$6" -C "$5" ;;
detach)
    find "$2" -mindepth 1 -delete ;;
*)  exit 1 ;;
esac
)SH"));
        ASSERT_TRUE(StandIns::writeExecutable(tools.ditto, StandIns::ditto()));
        ASSERT_TRUE(StandIns::writeExecutable(tools.codesign, StandIns::codesign()));
        // Stands in for /bin/sh running the swap script: records its arguments.
        ASSERT_TRUE(StandIns::writeExecutable(
            tools.shell, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                             swapLog().toUtf8() +
                             ".part'\n"
                             "mv '" +
                             swapLog().toUtf8() + ".part' '" + swapLog().toUtf8() + "'\n"));
    }

    // Exists as soon as an attach has begun, even one still waiting at the gate.
    QString startedMark() const { return harness.home() + QStringLiteral("/attach-started"); }
    // Writing this name with ".armed" added holds the attach; writing the name itself lets it
    // continue. Arm it before the install starts.
    QString gate() const { return harness.home() + QStringLiteral("/gate"); }
    // Moved into place only when complete, so waiting for it to exist is enough before reading it.
    QString swapLog() const { return harness.home() + QStringLiteral("/swap-arguments"); }
    // Where the running program lives; its name needs quoting in any shell.
    QString runningApp() const {
        return harness.home() + QStringLiteral("/Apps/Quill mere's \"new\" $HOME.app");
    }

    // The file name picks the reply to download: image.dmg sends the built image at once, slow.dmg
    // trickles. The relative address must resolve under /svc, where both are served.
    void announce(const char* version, const char* file = "image.dmg",
                  std::optional<QString> sha = {}) {
        QJsonObject body{
            {QStringLiteral("ok"), true},
            {QStringLiteral("latest_version"), QString::fromLatin1(version)},
            {QStringLiteral("download_url"), QStringLiteral("./downloads/") + QLatin1String(file)}};
        // Leaving the digest out omits the field, which is not the same as sending an empty one.
        if (sha) {
            body.insert(QStringLiteral("dmg_sha256"), *sha);
        }
        config.set(200, Replies::json(body));
    }

    void failWith(int status) { config.set(status, "{}"); }

    // A tar archive of a bundle of our identity and `version`; served as the
    // image and returned as a file.
    QString buildImage(const char* version) {
        // Each version has its own folder, so images of different versions can exist side by side,
        // although the server hands out the one built last.
        const QString folder = harness.home() + QStringLiteral("/image-") + QLatin1String(version);
        EXPECT_TRUE(StandIns::makeBundle(folder + QStringLiteral("/Quillmere.app"),
                                         StandIns::infoPlist("com.oskel.quillmere", version)));
        const QString archive = folder + QStringLiteral(".tar");
        EXPECT_EQ(QProcess::execute(QStringLiteral("tar"),
                                    {QStringLiteral("-cf"), archive, QStringLiteral("-C"), folder,
                                     QStringLiteral("Quillmere.app")}),
                  0);
        image.set(200, readBytes(archive).toStdString());
        return archive;
    }

    static QByteArray readBytes(const QString& path) {
        QFile file(path);
        // Returns nothing for a file that cannot be opened, so the comparison that follows fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    AppState& make(bool standInTools = true) {
        return harness.make([&](AppEnvironment& env) {
            env.updateServiceBaseURL = server.url(QStringLiteral("/svc"));
            // Passing false leaves the environment's default tools in place.
            if (standInTools) {
                env.installerTools = tools;
            }
            // Names the binary inside the bundle; the install works out the bundle to be replaced
            // from this path.
            env.executablePath = runningApp() + QStringLiteral("/Contents/MacOS/quillmere");
        });
    }

    int requests(const std::string& path) const {
        int count = 0;
        for (const auto& exchange : server.seen()) {
            count += exchange.path == path ? 1 : 0;
        }
        return count;
    }

    AppHarness harness;
    // What the server's handlers read outlives the server.
    std::atomic<bool> holdConfig{false};
    ServedReply config;
    ServedReply image;
    RecordingServer server;
    AppSelfInstaller::Tools tools;
};
