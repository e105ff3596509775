#pragma once

#include "app/CapturePorts.h"
#include "app/DesktopPort.h"
#include "app/LoginItem.h"
#include "app/RecognizerFactory.h"
#include "app/SaveDialogPort.h"
#include "app/ShellPort.h"
#include "app/SystemPermissions.h"
#include "audio/ASREngine.h"

#include <QStringList>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Stand-ins for the application state's seams. They record what was asked
// and answer what the test sets; everything runs on the calling thread
// unless a comment says otherwise.

// An engine that finds no speech by itself and recognises every window as
// `text`; it remembers the hotwords and the forced language it was given.
class FakeEngine final : public ASREngine {
public:
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override;
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token stop) override;
    void setForcedLanguage(const std::optional<QString>& language) override;
    void setHotwords(const QStringList& hotwords) override;

    QStringList hotwords() const;
    std::optional<QString> forcedLanguage() const;
    int languageCalls() const;

    std::function<std::vector<SpeechSpan>(std::span<const float>)> onDetect;
    QString text = QStringLiteral("fake text");

private:
    mutable std::mutex mutex_;
    QStringList hotwords_;
    std::optional<QString> language_;
    int languageCalls_ = 0;
};

// Holds a worker at one point until the test opens it; open when made.
class TestGate {
public:
    void close();
    void open();
    // Waits while the gate is closed.
    void pass();
    // How many workers wait at the gate now.
    int waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

class FakeRecognizers final : public RecognizerFactory {
public:
    Result makeRemote(const QString& endpoint, const QString& apiKey, const QString& model,
                      const QString& vadModelPath) override;
    Result loadLocal(const QString& modelPath, const QString& tokensPath, const QString& vadModelPath) override;

    // What the next call answers; an engine is made when none is set.
    std::optional<Result> nextRemote;
    std::optional<Result> nextLocal;
    std::atomic<int> remoteCalls = 0;
    std::atomic<int> localCalls = 0;
    // loadLocal (on its worker) waits here.
    TestGate localLoad;
};

// What every capture a FakeCaptures made has done, kept beyond the captures'
// lives (system captures are started, stopped and dropped on a worker).
struct CaptureLedger {
    // System-audio starts (on their worker) and device listings wait here.
    TestGate systemStart;
    TestGate listing;
    // Captures that were started and have been neither stopped nor dropped:
    // how many write into their ring now, and the most there ever were.
    std::atomic<int> systemRunning = 0;
    std::atomic<int> mostSystemRunning = 0;
    std::atomic<int> microphoneRunning = 0;
    std::atomic<int> mostMicrophoneRunning = 0;
    std::atomic<int> systemDropped = 0;
    // Stops of microphone captures: a stop drops its capture at once, so
    // what it did is read here rather than from the capture.
    std::atomic<int> microphoneStops = 0;
    // Stops of a running system capture, and those of them made on the
    // thread that made the ledger, the main one (where a real stop would
    // hold up the program). Told apart without Qt: a stop may still run on
    // its worker while the application object goes at exit.
    std::atomic<int> systemStops = 0;
    std::atomic<int> systemStopsOnMainThread = 0;
    const std::thread::id mainThread = std::this_thread::get_id();
    // The ring the newest system capture writes into (set on the main thread).
    std::weak_ptr<PCMRingBuffer> systemRing;
};

class FakeSystemAudio final : public SystemAudioSource {
public:
    explicit FakeSystemAudio(
        std::shared_ptr<CaptureLedger> ledger = std::make_shared<CaptureLedger>(),
        std::shared_ptr<PCMRingBuffer> ring = nullptr);
    ~FakeSystemAudio() override;
    std::expected<void, QString> start() override;
    void stop() override;
    std::optional<QString> failStartWith;
    std::atomic<int> starts = 0;
    std::atomic<int> stops = 0;

private:
    std::shared_ptr<CaptureLedger> ledger_;
    // Held as a real capture holds it.
    std::shared_ptr<PCMRingBuffer> ring_;
    std::atomic<bool> running_ = false;
};

class FakeMicrophone final : public MicrophoneSource {
public:
    explicit FakeMicrophone(
        std::shared_ptr<CaptureLedger> ledger = std::make_shared<CaptureLedger>(),
        std::shared_ptr<PCMRingBuffer> ring = nullptr);
    ~FakeMicrophone() override;
    std::expected<void, QString> start(std::uint32_t deviceID) override;
    void stop() override;
    std::optional<QString> failStartWith;
    std::optional<std::uint32_t> startedOn;
    int stops = 0;
    // Where it would write.
    const std::shared_ptr<PCMRingBuffer>& ring() const { return ring_; }

private:
    std::shared_ptr<CaptureLedger> ledger_;
    std::shared_ptr<PCMRingBuffer> ring_;
};

// Makes fake captures and keeps a pointer to the newest of each kind, so a
// test can make it fail or report a stop.
class FakeCaptures final : public CaptureBackend {
public:
    std::unique_ptr<SystemAudioSource>
    makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) override;
    std::unique_ptr<MicrophoneSource>
    makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) override;
    std::vector<AudioInputDevice> listInputDevices() override;

    std::vector<AudioInputDevice> devices;
    // When set, answers listing number `call` (from 1) in place of
    // `devices`; runs on the listing's worker.
    std::function<std::vector<AudioInputDevice>(int call)> answerListing;
    // Applied to each new capture before it is handed out.
    std::optional<QString> systemStartError;
    std::optional<QString> microphoneStartError;
    // The newest of each kind; a system capture is gone once it was stopped
    // and dropped (see ledger->systemDropped).
    FakeSystemAudio* lastSystem = nullptr;
    FakeMicrophone* lastMicrophone = nullptr;
    int systemMade = 0;
    int microphoneMade = 0;
    std::atomic<int> listings = 0;
    const std::shared_ptr<CaptureLedger> ledger = std::make_shared<CaptureLedger>();
};

class FakePermissions final : public SystemPermissions {
public:
    bool screenCapturePreflight() const override { return screenGranted; }
    MicrophoneStatus microphoneStatus() const override { return microphone; }
    void requestMicrophoneAccess(std::function<void(bool)> done) override;
    void requestScreenCapture(std::function<void(bool)> done) override;

    bool screenGranted = true;
    MicrophoneStatus microphone = MicrophoneStatus::Authorized;
    // Requests wait here until the test answers them.
    std::vector<std::function<void(bool)>> pendingMicrophone;
    std::vector<std::function<void(bool)>> pendingScreen;
};

class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::expected<void, QString> setEnabled(bool value) override;
    bool enabled = false;
    std::optional<QString> failWith;
};

class FakeDesktop final : public DesktopPort {
public:
    void copyText(const QString& text) override { copied.push_back(text); }
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    QStringList copied;
    std::vector<QUrl> opened;
};

// Answers every dialog with `answer` on the next turn of the event loop.
class FakeSaveDialog final : public SaveDialogPort {
public:
    void present(const HTMLExporter::SavePanelRequest& request, Done done) override;
    std::optional<HTMLExporter::SavePanelAnswer> answer;
    std::vector<HTMLExporter::SavePanelRequest> requests;
};

// Records every window operation in order, as text, e.g.
// "show detached floating anchor=(10,20)".
class RecordingShell final : public ShellPort {
public:
    std::unique_ptr<PanelWindowController> makePanelController() override;
    std::unique_ptr<SettingsWindowHost> makeWindowManager() override;
    void relaunch() override { log.push_back(QStringLiteral("relaunch")); }
    void quit() override { log.push_back(QStringLiteral("quit")); }

    QStringList log;
    bool detachedWindowOpen = false;
    bool settingsWindowOpen = false;
    std::optional<bool> settingsFloating;
};
