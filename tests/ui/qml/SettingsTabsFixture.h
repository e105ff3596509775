#pragma once

// What the domain and general tabs' Qt Quick tests need beyond the state: a
// folder of their own for term files, the update states to show, and what
// the state handed to the desktop (opened addresses, window operations).
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "data/Preferences.h"
#include "data/UserTerms.h"
#include "platform/AutostartEntry.h"
#include "support/LoopbackServer.h"
#include "ui/settings/TermFileImport.h"
#include "update/AppReleaseManifest.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <memory>

class SettingsTabsFixture : public QObject {
    Q_OBJECT

public:
    explicit SettingsTabsFixture(AppHarness& harness) : harness_(harness) {
        harness_.state().windows()->popoverShowHandler = [this] { ++popoverShows_; };
    }
    ~SettingsTabsFixture() override { releaseImports(); }

    // ---- Files
    Q_INVOKABLE QUrl writeFile(const QString& name, const QByteArray& utf8) {
        QFile file(files_.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        file.write(utf8);
        return QUrl::fromLocalFile(file.fileName());
    }
    Q_INVOKABLE QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(files_.filePath(name)); }
    Q_INVOKABLE QString readFile(const QUrl& url) const {
        QFile file(url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Term files chosen for import are read only once released, so that a
    // test can leave the tab while they are read.
    Q_INVOKABLE void holdImports() {
        importGate_->close();
        TermFileImport::setBeforeReadForTesting([gate = importGate_] { gate->pass(); });
    }
    Q_INVOKABLE void releaseImports() {
        TermFileImport::setBeforeReadForTesting({});
        importGate_->open();
    }
    Q_INVOKABLE bool autostartEntryExists() const { return QFile::exists(AutostartEntry::path()); }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // ---- The state
    Q_INVOKABLE void setScene(const QString& text) {
        harness_.state().domain()->assignScenePrompt(text, AppStateTestAccess::key());
    }
    Q_INVOKABLE void setTerms(const QStringList& lines) {
        harness_.state().domain()->assignUserTerms(lines, AppStateTestAccess::key());
    }
    Q_INVOKABLE void setWindowMode(int mode) {
        AppStateTestAccess::setWindowMode(harness_.state(), AppState::WindowMode(mode));
    }
    Q_INVOKABLE void setTrayMissing(bool missing) {
        AppStateTestAccess::setTrayMissing(harness_.state(), missing);
    }
    // Whether the build names an update service, and whether the machine
    // can install (stand-in tools that exist, or none as on Linux).
    Q_INVOKABLE void setUpdateCapabilities(bool serviceConfigured, bool canInstall) {
        AppEnvironment& env = harness_.state().environment();
        env.updateServiceBaseURL =
            serviceConfigured ? std::optional(QUrl(QStringLiteral("https://updates.example")))
                              : std::nullopt;
        const QString tool =
            canInstall ? QStringLiteral("/bin/true") : QStringLiteral("/nonexistent/tool");
        env.installerTools.hdiutil = env.installerTools.ditto = env.installerTools.codesign = tool;
        Preferences::setValue(QStringLiteral("qmServiceBaseURL"),
                              QStringLiteral("https://quillmere.invalid"));
        // The card reads these facts when the update state changes.
        Q_EMIT harness_.state().update()->updateStateChanged();
    }
    // "idle", "available", "downloading" (at `progress`) or "failed".
    Q_INVOKABLE void setUpdate(const QString& kind, double progress = 0, const QString& downloadURL = {}) {
        const AppReleaseManifest manifest{
            .version = *SemanticVersion::parse(QStringLiteral("2.0.0")),
            .downloadURL = QUrl(downloadURL.isEmpty() ? QStringLiteral("https://updates.example/q.dmg") : downloadURL),
            .fullDownloadURL = std::nullopt,
            .releaseNotes = QStringLiteral("新功能"),
            .expectedSHA256 = std::nullopt};
        UpdateUIState state = UpdateUIState::idle();
        if (kind == QLatin1String("available")) {
            state = UpdateUIState::available(manifest);
        } else if (kind == QLatin1String("downloading")) {
            state = UpdateUIState::downloading(manifest, progress);
        } else if (kind == QLatin1String("failed")) {
            state = UpdateUIState::failed(QStringLiteral("无法连接更新服务"));
        }
        AppStateTestAccess::setUpdateState(harness_.state(), state);
    }

    // A version on offer whose release notes are `notes`.
    Q_INVOKABLE void setUpdateNotes(const QString& notes) {
        AppStateTestAccess::setUpdateState(
            harness_.state(),
            UpdateUIState::available(AppReleaseManifest{
                .version = *SemanticVersion::parse(QStringLiteral("2.0.0")),
                .downloadURL = QUrl(QStringLiteral("https://updates.example/q.dmg")),
                .fullDownloadURL = std::nullopt,
                .releaseNotes = notes,
                .expectedSHA256 = std::nullopt}));
    }
    // A server on another host's behalf that answers every request with an
    // image, as a tracking beacon does; its address.
    Q_INVOKABLE QString startBeacon() {
        beacon_ = std::make_unique<LoopbackServer>();
        beacon_->server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++beaconRequests_;
            static const char gif[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
            response.set_content(gif, sizeof gif - 1, "image/gif");
        });
        return beacon_->start() ? beacon_->url().toString() : QString();
    }
    Q_INVOKABLE int beaconRequests() const { return beaconRequests_; }

    // ---- What reached the desktop
    Q_INVOKABLE QStringList opened() const {
        QStringList urls;
        for (const QUrl& url : harness_.desktop->opened) {
            urls.append(url.toString());
        }
        return urls;
    }
    Q_INVOKABLE QString dataFolderURL() const { return QUrl::fromLocalFile(harness_.dataDir()).toString(); }
    Q_INVOKABLE QString termsFileURL() const { return QUrl::fromLocalFile(UserTerms::filePath()).toString(); }
    Q_INVOKABLE int detachedShows() const {
        return int(harness_.shell->log.filter(QStringLiteral("show detached")).size());
    }
    Q_INVOKABLE int popoverShows() const { return popoverShows_; }

private:
    AppHarness& harness_;
    QTemporaryDir files_;
    std::shared_ptr<TestGate> importGate_ = std::make_shared<TestGate>();
    int popoverShows_ = 0;
    std::unique_ptr<LoopbackServer> beacon_;
    std::atomic<int> beaconRequests_{0};
};
