/*
 * Implements the fakes, which note what they are asked and answer from fields the test sets.
 * FakeCaptures gives all its captures one shared ledger, so their counts can be read after a
 * capture is gone, and a TestGate can hold a start, a listing or a local load until the test lets
 * it go on. The engine's recorded settings are under a mutex and the ledger's counts are atomic,
 * because workers and the test thread both reach them. The windows of RecordingShell have no state
 * of their own: they write to the shell's flags and log, so the shell must outlive them.
 */
#include "AppFakes.h"


#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Queued even when called on the application's own thread, so the job runs only once that thread's
// event loop handles it, after the caller has returned.
void later(std::function<void()> job) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

} // namespace

std::vector<SpeechSpan> FakeEngine::detectSpeech(std::span<const float> samples) {
    return onDetect ? onDetect(samples) : std::vector<SpeechSpan>{};
}

std::expected<std::vector<ASRSegment>, ASREngine::Error>
FakeEngine::transcribe(std::span<const float>, std::stop_token stop) {
    // The stop is looked at once, on entry; a request that comes later does not change the answer.
    if (stop.stop_requested()) {
        return std::unexpected(Error{.message = QStringLiteral("cancelled"), .cancelled = true});
    }
    std::scoped_lock lock(mutex_);
    return std::vector<ASRSegment>{
        ASRSegment{.text = text, .noSpeechProb = 0.0f, .lowConfidenceWords = {}}};
}

void FakeEngine::setForcedLanguage(const std::optional<QString>& language) {
    std::scoped_lock lock(mutex_);
    language_ = language;
    ++languageCalls_;
}

void FakeEngine::setHotwords(const QStringList& hotwords) {
    std::scoped_lock lock(mutex_);
    hotwords_ = hotwords;
}

QStringList FakeEngine::hotwords() const {
    std::scoped_lock lock(mutex_);
    return hotwords_;
}

std::optional<QString> FakeEngine::forcedLanguage() const {
    std::scoped_lock lock(mutex_);
    return language_;
}

int FakeEngine::languageCalls() const {
    std::scoped_lock lock(mutex_);
    return languageCalls_;
}

RecognizerFactory::Result FakeRecognizers::makeRemote(const QString&, const QString&,
                                                      const QString&, const QString&) {
    ++remoteCalls;
    // The preset answer is copied and not cleared, so it also serves later calls until the test
    // resets it.
    if (nextRemote) {
        return *nextRemote;
    }
    return std::make_shared<FakeEngine>();
}

RecognizerFactory::Result FakeRecognizers::loadLocal(const QString&, const QString&,
                                                     const QString&) {
    // Counted before the gate, so a test can see that a load has begun while it is still held.
    ++localCalls;
    localLoad.pass();
    if (nextLocal) {
        return *nextLocal;
    }
    return std::make_shared<FakeEngine>();
}

void TestGate::close() {
    std::scoped_lock lock(mutex_);
    closed_ = true;
}

void TestGate::open() {
    {
        std::scoped_lock lock(mutex_);
        closed_ = false;
    }
    // Notified after the lock is released, so a woken worker need not wait for this thread, and to
    // all, since several may be waiting.
    changed_.notify_all();
}

void TestGate::pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // Waiting releases the mutex, which lets waiting() and open() in. The condition is checked
    // first, so an open gate is passed without a pause, and again after each wake-up.
    changed_.wait(lock, [this] { return !closed_; });
    --waiting_;
}

int TestGate::waiting() const {
    std::scoped_lock lock(mutex_);
    return waiting_;
}

namespace {

void countUp(std::atomic<int>& running, std::atomic<int>& most) {
    const int now = ++running;
    int seen = most.load();
    // A failed exchange loads the current value into `seen`. With now = 3 and seen = 2, another
    // thread storing 4 makes the exchange fail, seen becomes 4 and the loop ends without lowering
    // the maximum.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

FakeSystemAudio::FakeSystemAudio(std::shared_ptr<CaptureLedger> ledger,
                                 std::shared_ptr<PCMRingBuffer> ring)
    : ledger_(std::move(ledger)), ring_(std::move(ring)) {}

FakeSystemAudio::~FakeSystemAudio() {
    // exchange() tells whether the capture was still running, so one already stopped is not
    // counted down twice. Dropping a running capture does not count as a stop.
    if (running_.exchange(false)) {
        --ledger_->systemRunning;
    }
    ++ledger_->systemDropped;
}

std::expected<void, QString> FakeSystemAudio::start() {
    ++starts;
    // The gate comes before the failure check, so a start that is going to fail can be held as
    // well.
    ledger_->systemStart.pass();
    if (failStartWith) {
        return std::unexpected(*failStartWith);
    }
    if (!running_.exchange(true)) {
        countUp(ledger_->systemRunning, ledger_->mostSystemRunning);
    }
    return {};
}

void FakeSystemAudio::stop() {
    ++stops;
    // `stops` counts every call, the ledger only those that ended a running capture.
    if (running_.exchange(false)) {
        --ledger_->systemRunning;
        ++ledger_->systemStops;
        if (std::this_thread::get_id() == ledger_->mainThread) {
            ++ledger_->systemStopsOnMainThread;
        }
    }
}

FakeMicrophone::FakeMicrophone(std::shared_ptr<CaptureLedger> ledger,
                               std::shared_ptr<PCMRingBuffer> ring)
    : ledger_(std::move(ledger)), ring_(std::move(ring)) {}

FakeMicrophone::~FakeMicrophone() {
    if (startedOn) {
        --ledger_->microphoneRunning;
    }
}

std::expected<void, QString> FakeMicrophone::start(std::uint32_t deviceID) {
    if (failStartWith) {
        return std::unexpected(*failStartWith);
    }
    // `startedOn` doubles as the running flag, and being optional it works for device 0 too.
    // Starting again on another device changes the number without counting a second capture.
    if (!startedOn) {
        countUp(ledger_->microphoneRunning, ledger_->mostMicrophoneRunning);
    }
    startedOn = deviceID;
    return {};
}

void FakeMicrophone::stop() {
    ++stops;
    ++ledger_->microphoneStops;
    if (startedOn) {
        --ledger_->microphoneRunning;
    }
    // Without this reset the destructor would count the same capture down again.
    startedOn.reset();
}

std::unique_ptr<SystemAudioSource>
FakeCaptures::makeSystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring) {
    // Must precede the move on the next line, which empties `ring`. The ledger's reference is
    // weak, so it does not keep the ring alive.
    ledger->systemRing = ring;
    auto capture = std::make_unique<FakeSystemAudio>(ledger, std::move(ring));
    // Copied now: changing the error later affects only captures made after that.
    capture->failStartWith = systemStartError;
    lastSystem = capture.get();
    ++systemMade;
    return capture;
}

std::unique_ptr<MicrophoneSource>
FakeCaptures::makeMicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) {
    auto capture = std::make_unique<FakeMicrophone>(ledger, std::move(ring));
    capture->failStartWith = microphoneStartError;
    lastMicrophone = capture.get();
    ++microphoneMade;
    return capture;
}

// Called on a worker: the test sets `devices` before it starts anything.
std::vector<AudioInputDevice> FakeCaptures::listInputDevices() {
    // Each listing takes its number before the gate, so it keeps it whatever the order in which
    // held listings go on.
    const int call = ++listings;
    ledger->listing.pass();
    return answerListing ? answerListing(call) : devices;
}

void FakePermissions::requestMicrophoneAccess(std::function<void(bool)> done) {
    pendingMicrophone.push_back(std::move(done));
}

void FakePermissions::requestScreenCapture(std::function<void(bool)> done) {
    pendingScreen.push_back(std::move(done));
}

std::expected<void, QString> FakeLoginItem::setEnabled(bool value) {
    // A failure leaves `enabled` as it was.
    if (failWith) {
        return std::unexpected(*failWith);
    }
    enabled = value;
    return {};
}

void FakeSaveDialog::present(const HTMLExporter::SavePanelRequest& request, Done done) {
    requests.push_back(request);
    // The answer is copied at the time of the request, so changing it afterwards does not alter a
    // dialog already presented.
    later([answer = answer, done = std::move(done)] { done(answer); });
}

namespace {

class RecordingPanel final : public PanelWindowController {
public:
    explicit RecordingPanel(RecordingShell& shell) : shell_(shell) {}
    bool hasWindow() const override { return shell_.detachedWindowOpen; }
    void showDetachedWindow(bool alwaysOnTop, std::optional<QPoint> anchor) override {
        shell_.detachedWindowOpen = true;
        QString entry = QStringLiteral("show detached ") +
                        (alwaysOnTop ? QStringLiteral("floating") : QStringLiteral("normal"));
        if (anchor) {
            entry += QStringLiteral(" anchor=(%1,%2)").arg(anchor->x()).arg(anchor->y());
        }
        shell_.log.push_back(entry);
    }
    void closeWindowProgrammatically() override {
        shell_.detachedWindowOpen = false;
        shell_.log.push_back(QStringLiteral("close detached"));
    }

private:
    RecordingShell& shell_;
};

class RecordingSettings final : public SettingsWindowHost {
public:
    explicit RecordingSettings(RecordingShell& shell) : shell_(shell) {}
    bool hasSettingsWindow() const override { return shell_.settingsWindowOpen; }
    void showSettings(StateEnums::SettingsTab tab, bool floating) override {
        shell_.settingsWindowOpen = true;
        shell_.settingsFloating = floating;
        shell_.log.push_back(QStringLiteral("show settings %1%2")
                                 .arg(StateEnums::rawValue(tab),
                                      floating ? QStringLiteral(" floating") : QString()));
    }
    // Logged whether or not a settings window is open, so a needless call by the controller shows
    // up in the log.
    void setSettingsWindowFloating(bool floating) override {
        shell_.settingsFloating = floating;
        shell_.log.push_back(floating ? QStringLiteral("settings floating")
                                      : QStringLiteral("settings normal"));
    }

private:
    RecordingShell& shell_;
};

} // namespace

std::unique_ptr<PanelWindowController> RecordingShell::makePanelController() {
    log.push_back(QStringLiteral("make panel controller"));
    return std::make_unique<RecordingPanel>(*this);
}

std::unique_ptr<SettingsWindowHost> RecordingShell::makeWindowManager() {
    log.push_back(QStringLiteral("make window manager"));
    return std::make_unique<RecordingSettings>(*this);
}
