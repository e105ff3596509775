/*
 * Drives the application state that the QML tests share into chosen situations, then reads back
 * the result. Most setters assign a value directly with the test access key, so nothing real has
 * to happen first. A few, such as hear(), explain() and loseSpeech(), go through the state's own
 * handlers instead, so the handling there runs too. The readers draw on the state, on the logs the
 * harness's fakes keep, or on the session files. One state serves test after test, so reset()
 * comes first and the other calls build on what it leaves.
 */
#include "PanelFixture.h"
#include "app/LiveIntake.h"
#include "app/TermExplanation.h"

#include "AppStateTestAccess.h"
#include "app/HistoryController.h"
#include "app/HistoryWorker.h"
#include "audio/LocalASRModelManager.h"
#include "data/DataFolder.h"
#include "data/Preferences.h"
#include "data/ServiceBaseURL.h"
#include "data/SessionStore.h"
#include "llm/TermResult.h"
#include "ui/shell/PanelParts.h"
#include "update/AppReleaseManifest.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQmlEngine>

namespace {

// Gives line `index` a fixed time, 20 seconds after the line before it, counted from 10:00:00:
// index 3 is 10:01:00. No clock is read, so times shown in a view are the same on every run.
QDateTime lineTime(int index) {
    return QDateTime(QDate(2026, 3, 14), QTime(10, 0)).addSecs(index * 20);
}

} // namespace

// The harness is kept by reference and `actions_` is built on its state's parts, so the harness
// must outlive this object. The test set-up keeps to that by destroying this fixture before the
// harness.
PanelFixture::PanelFixture(AppHarness& harness, QObject* parent)
    : QObject(parent), harness_(harness),
      actions_(
          std::make_unique<WindowActions>(harness.state().viewParts(), WindowActions::Hooks{})) {
    (void)DataFolder::ensureExists();
}

PanelFixture::~PanelFixture() = default;

void PanelFixture::reset() {
    // Comes first so that the later steps meet the real folder again. QFile::remove() deletes the
    // link itself, not the folder it points to, and that frees the name for the rename.
    // std::exchange() empties the member as it hands over the path, so a second reset() does not
    // repeat the move.
    if (!sessionsAside_.isEmpty()) {
        QFile::remove(SessionStore::sessionsFolder());
        QDir().rename(std::exchange(sessionsAside_, QString()), SessionStore::sessionsFolder());
    }
    AppState& s = state();
    // Only a starting or running session is stopped. A phase such as Failed, which setPhase() may
    // have assigned with no session behind it, skips this and is overwritten by the assignment of
    // Idle below.
    if (s.session()->phase() == AppState::Phase::Starting ||
        s.session()->phase() == AppState::Phase::Running) {
        s.stop();
    }
    // Ends an open edit while the session it was begun in is still in place, before resetSession()
    // runs.
    if (s.editing()->lineID()) {
        s.editing()->cancel();
    }
    s.session()->assignViewingHistory(std::nullopt, AppStateTestAccess::key());
    s.history()->model()->setLoading(false);
    s.resetSession();
    s.session()->assignPhase(AppState::Phase::Idle, AppStateTestAccess::key());
    s.session()->assignEngineStartFailed(false, AppStateTestAccess::key());
    s.live()->assignRecognizerFailure(std::nullopt, AppStateTestAccess::key());
    s.live()->assignFinishingSpeech(false, AppStateTestAccess::key());
    s.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
    s.session()->assignNeedsMicPermission(false, AppStateTestAccess::key());
    AppStateTestAccess::setLastDeletedLine(s, std::nullopt);
    AppStateTestAccess::setPendingTermSuggestion(s, std::nullopt);
    AppStateTestAccess::setUpdateState(s, UpdateUIState{});
    AppStateTestAccess::setDismissedUpdateVersion(s, {});
    AppStateTestAccess::setExportTask(s, nullptr);
    AppStateTestAccess::setExportProgressText(s, std::nullopt);
    AppStateTestAccess::setModelDownload(s, false);
    // Takes back the file giveTheModelAFile() may have listed, while the next line marks the model
    // installed again after useLocalEngine(false).
    s.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    AppStateTestAccess::setModelInstalled(s, true);
    s.offlineModel()->setNeedsPrompt(false);
    s.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    AppStateTestAccess::setWindowMode(s, AppState::WindowMode::Popover);
    s.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    s.session()->assignLanguage(AppState::AudioLanguage::Auto, AppStateTestAccess::key());
    // There are two lists to empty, the capture fake's and the state's own, because setDevices()
    // can fill the first without the second.
    harness_.captures->devices = {};
    s.audioCapture()->assignInputDevices({}, AppStateTestAccess::key());
    s.domain()->assignUserTerms({}, AppStateTestAccess::key());
    // A suite before may have left the model holding its corrections; a
    // line heard here would then wait for a release that never comes.
    harness_.llm->answerAtOnce();
    // The logs are emptied last, so whatever the steps above caused in the fakes is gone too and a
    // test reads only its own calls.
    harness_.shell->log.clear();
    harness_.desktop->opened.clear();
    harness_.desktop->copied.clear();
    harness_.saveDialog->requests.clear();
}

void PanelFixture::appendLines(int count) {
    // Read once, before the loop makes the transcript grow. With 3 lines present, appendLines(2)
    // adds the lines numbered 4 and 5, timed 10:01:00 and 10:01:20.
    const int first = state().session()->transcript().count();
    for (int i = 0; i < count; ++i) {
        state().session()->transcript().append(TranscriptLine{
            .text = QStringLiteral("第 %1 句：推理服务的延迟与吞吐。").arg(first + i + 1),
            .date = lineTime(first + i)});
    }
}

// Builds the whole list first and hands it over in one setLines() call, so numbers and times start
// again from the first line, unlike in appendLines().
void PanelFixture::fillLines(int count) {
    QList<TranscriptLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.append(
            TranscriptLine{.text = QStringLiteral("第 %1 句：推理服务的延迟与吞吐。").arg(i + 1),
                           .date = lineTime(i)});
    }
    state().session()->transcript().setLines(lines);
}

void PanelFixture::hear(const QString& text) {
    state().live()->handleFinalText(text, {}, Speaker::Kind::None);
}

// Numbering starts at 1 on each call, whatever cards are there already: calling addTerms(2) twice
// hands over the same two names twice.
void PanelFixture::addTerms(int count) {
    QList<TermCard> cards;
    for (int i = 0; i < count; ++i) {
        cards.push_back(TermCard{.term = QStringLiteral("术语%1").arg(i + 1),
                                 .explanation = QStringLiteral(
                                     "一段足够长的解释，让卡片有两行左右的高度，便于测试滚动。")});
    }
    state().session()->terms().append(cards);
}

void PanelFixture::addTerm(const QString& term, const QString& expansion,
                           const QString& explanation) {
    // Goes straight to the term list, past the explanation intake that explain() uses.
    state().session()->terms().append(
        {TermCard{.term = term, .expansion = expansion, .explanation = explanation}});
}

void PanelFixture::explain(const QString& term, const QString& explanation) {
    state().explanation()->handleExtractedTerms(
        {TermResult{.term = term, .expansion = {}, .explanation = explanation}});
}

// The number is cast without a check, so it must be a value of AppState::Phase. The flag is
// cleared before the phase is assigned, so a Failed phase set here counts as an ordinary failure
// and not as the one setEngineStartFailed() makes.
void PanelFixture::setPhase(int phase, const QString& message) {
    state().session()->assignEngineStartFailed(false, AppStateTestAccess::key());
    state().session()->assignPhase(AppState::Phase(phase), message, AppStateTestAccess::key());
}

void PanelFixture::setEngineStartFailed(const QString& message) {
    state().session()->assignEngineStartFailed(true, AppStateTestAccess::key());
    state().session()->assignPhase(AppState::Phase::Failed, message, AppStateTestAccess::key());
}

// An empty text becomes no failure at all, rather than a failure with an empty detail.
void PanelFixture::setRecognizerFailure(const QString& detail) {
    state().live()->assignRecognizerFailure(detail.isEmpty() ? std::nullopt : std::optional(detail),
                                            AppStateTestAccess::key());
}

void PanelFixture::loseSpeech(const QString& error) {
    // The clock is read once so that both ends of the span share it: from 4 seconds ago to 1
    // second ago is exactly the 3.0 given as `seconds`. Change these figures together.
    const auto now = CaptureSpan::Clock::now();
    state().live()->handleLostSpeech(
        Speaker::Kind::None,
        {.why = TranscriptionPipeline::Unrecognized::Why::Failed,
         .error = error,
         .spoken = {now - std::chrono::seconds(4), now - std::chrono::seconds(1)},
         .seconds = 3.0});
}

void PanelFixture::setFinishingSpeech(bool finishing) {
    state().live()->assignFinishingSpeech(finishing, AppStateTestAccess::key());
}

void PanelFixture::setNotice(const QString& text) {
    state().session()->assignNotice(text.isEmpty() ? std::nullopt : std::optional(text),
                                    AppStateTestAccess::key());
}

void PanelFixture::setDeletedLine(bool present) {
    if (!present) {
        AppStateTestAccess::setLastDeletedLine(state(), std::nullopt);
        return;
    }
    // The deleted line is made up and need not have been in the transcript. The snapshot carries
    // the id of the session current at this call, so it belongs to that session.
    AppStateTestAccess::setLastDeletedLine(
        state(),
        DeletedTranscriptLineSnapshot{
            .line = TranscriptLine{.text = QStringLiteral("删掉的一句"), .date = lineTime(0)},
            .index = 0,
            .sessionID = state().session()->currentSessionID()});
}

void PanelFixture::setSuggestion(const QString& wrong, const QString& corrected) {
    AppStateTestAccess::setPendingTermSuggestion(state(),
                                                 TermCorrectionSuggestion{wrong, corrected});
}

// `version` must be one that SemanticVersion::parse() accepts, as its result is dereferenced at
// once. The download host lies in the reserved .invalid domain, which never resolves, so no server
// can be reached through it.
void PanelFixture::announceUpdate(const QString& version) {
    AppStateTestAccess::setUpdateState(
        state(), UpdateUIState::available(AppReleaseManifest{
                     .version = *SemanticVersion::parse(version),
                     .downloadURL = QUrl(QStringLiteral("https://example.invalid/q.dmg")),
                     .fullDownloadURL = std::nullopt,
                     .releaseNotes = {},
                     .expectedSHA256 = std::nullopt}));
}

void PanelFixture::setServiceAddress(const QString& address) {
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    // An empty address removes the key instead of storing an empty value, so the preference reads
    // as not set.
    if (address.isEmpty()) {
        Preferences::remove(key);
    } else {
        Preferences::setValue(key, address);
    }
}

// The session exists only in memory, without lines or terms, and is not written to the store. Its
// id is new on each call, so two calls with the same title show two different sessions.
void PanelFixture::showSavedSession(const QString& title) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = lineTime(0);
    session.title = title;
    state().session()->assignViewingHistory(session, AppStateTestAccess::key());
}

void PanelFixture::setExportRunning(bool running) {
    // As the export sets them: the handle first, then its progress line.
    AppStateTestAccess::setExportTask(state(), running ? TaskHandle::make() : nullptr);
    AppStateTestAccess::setExportProgressText(
        state(), running ? std::optional(QStringLiteral("正在准备 AI 结构化总结…")) : std::nullopt);
}

void PanelFixture::useLocalEngine(bool modelInstalled) {
    state().backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    AppStateTestAccess::setModelInstalled(state(), modelInstalled);
}

void PanelFixture::giveTheModelAFile() {
    // Replaces the list that reset() empties, so call this after reset().
    state().environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{
        {.name = QStringLiteral("tokens.txt"), .size = 16, .installedAbove = 0, .sha256 = {}}};
}

void PanelFixture::setLanguage(int language) {
    state().session()->assignLanguage(AppState::AudioLanguage(language), AppStateTestAccess::key());
}

void PanelFixture::setMicrophoneNeeded(bool needed) {
    state().session()->assignNeedsMicPermission(needed, AppStateTestAccess::key());
}

void PanelFixture::setDevices(const QStringList& names, bool inDeviceList) {
    std::vector<AudioInputDevice> devices;
    // Ids and uids count from 1 by place: the second name gets id 2 and uid dev-2. sourceText()
    // shows that uid after the colon for a source that carries it.
    for (int i = 0; i < names.size(); ++i) {
        devices.push_back({.id = std::uint32_t(i + 1),
                           .uid = QStringLiteral("dev-%1").arg(i + 1),
                           .name = names[i]});
    }
    harness_.captures->devices = devices;
    if (inDeviceList) {
        state().audioCapture()->assignInputDevices(devices, AppStateTestAccess::key());
    }
}

bool PanelFixture::beginEdit(int line) {
    // The range is checked first, so at() is not reached with a bad index. False therefore means
    // either no such line or an edit that begin() refused.
    return line >= 0 && line < state().session()->transcript().count() &&
           state().editing()->begin(state().session()->transcript().at(line).id);
}

QStringList PanelFixture::shellLog() const {
    return harness_.shell->log;
}

QStringList PanelFixture::openedAddresses() const {
    QStringList out;
    for (const QUrl& url : harness_.desktop->opened) {
        out << url.toString();
    }
    return out;
}

// Joins the kind's enumerator name and, if the source has a device uid, a colon and that uid.
// Without a uid the name stands alone, with no colon.
QString PanelFixture::sourceText() const {
    const AudioSource& source = harness_.state().session()->source();
    return QString::fromLatin1(
               QMetaEnum::fromType<AudioSource::Kind>().valueToKey(int(source.kind))) +
           (source.deviceUID.isEmpty() ? QString() : QLatin1Char(':') + source.deviceUID);
}

QString PanelFixture::addLine(const QString& text, const QString& speaker, bool pending,
                              const QVariant& originalText) {
    // Taken before the append, so it is the place the new line will get. It sets the line's time
    // and later finds its id.
    const int index = state().session()->transcript().count();
    TranscriptLine line{.text = text,
                        .speaker = Speaker::fromText(speaker),
                        .pendingCorrection = pending,
                        .date = lineTime(index)};
    // An undefined value from QML arrives as an invalid QVariant and leaves the line unedited. An
    // empty string is valid, so it is kept as an original text that was empty.
    if (originalText.isValid()) {
        line.originalText = originalText.toString();
    }
    state().session()->transcript().append(line);
    return lineId(index);
}

QString PanelFixture::lineId(int line) const {
    const TranscriptModel& transcript = harness_.state().session()->transcript();
    return line >= 0 && line < transcript.count()
               ? transcript.at(line).id.toString(QUuid::WithoutBraces)
               : QString();
}

QString PanelFixture::lineText(int line) const {
    const TranscriptModel& transcript = harness_.state().session()->transcript();
    return line >= 0 && line < transcript.count() ? transcript.at(line).text : QString();
}

QVariant PanelFixture::lineOriginal(int line) const {
    const TranscriptModel& transcript = harness_.state().session()->transcript();
    // The range tests stand before at() for the same reason as in beginEdit(). Both a missing line
    // and an unedited one give an invalid QVariant, which QML sees as undefined.
    if (line < 0 || line >= transcript.count() || !transcript.at(line).originalText) {
        return {};
    }
    return *transcript.at(line).originalText;
}

void PanelFixture::setInterim(const QString& text) {
    state().live()->assignInterimText(text, AppStateTestAccess::key());
}

// The model is marked available in both cases, so `ready` changes nothing but whether a key is
// there.
void PanelFixture::setLlmReady(bool ready) {
    state().backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state().backends()->assignDeepSeekKey(ready ? QStringLiteral("sk-test") : QString(),
                                          AppStateTestAccess::key());
    state().languageModel()->assignAvailable(true, AppStateTestAccess::key());
}

QStringList PanelFixture::copied() const {
    return harness_.desktop->copied;
}

void PanelFixture::setClipboardText(const QString& text) {
    // Written to the application's clipboard directly, not through the desktop fake whose log
    // copied() returns.
    QGuiApplication::clipboard()->setText(text);
}

QStringList PanelFixture::exportFilesAsked() const {
    QStringList names;
    for (const HTMLExporter::SavePanelRequest& request : harness_.saveDialog->requests) {
        names << request.proposedFileName;
    }
    return names;
}

bool PanelFixture::saveSessions(const QVariantList& sessions) {
    // Old sessions go first, since the final check compares the list's size with the number of
    // sessions given here.
    for (const SavedSession& old : SessionStore::loadAll()) {
        SessionStore::remove(old.id);
    }
    for (int i = 0; i < sessions.size(); ++i) {
        const QVariantMap fields = sessions[i].toMap();
        SavedSession session;
        session.id = QUuid::createUuid();
        // Each session is dated a day before the one ahead of it: three sessions fall on 14, 13
        // and 12 March. The order given is thus also newest first, the order storedTitles() is
        // meant to be compared in.
        session.date = lineTime(0).addDays(-i);
        // Tests for the key rather than for an empty text, so an absent title stays unset while an
        // empty one is stored as given.
        if (fields.contains(QStringLiteral("title"))) {
            session.title = fields.value(QStringLiteral("title")).toString();
        }
        session.source = QStringLiteral("系统音频");
        session.lines.append(
            {.text = fields.value(QStringLiteral("line")).toString(), .date = session.date});
        if (fields.contains(QStringLiteral("term"))) {
            session.terms.append({.term = fields.value(QStringLiteral("term")).toString(),
                                  .expansion = {},
                                  .explanation = {}});
        }
        // Stops at the first session that cannot be written; those before it stay in the store.
        if (!SessionStore::save(session)) {
            return false;
        }
    }
    // The search indexes hold them too, and the browser no longer counts
    // them as waiting.
    HistoryController& history = *state().history();
    // The order matters: the reload has to end before the list can be counted, and only a full
    // list makes it worth waiting for the indexes. The result is false as soon as one step fails.
    return waitFor(history.reload()) && history.sessions().size() == sessions.size() &&
           waitUntil([&] { return !history.worker().indexing() && history.unindexed() == 0; });
}

void PanelFixture::setHistoryLoading(bool loading) {
    state().history()->model()->setLoading(loading);
}

void PanelFixture::setUnindexed(int sessions) {
    // Sends the worker's signal by hand. Only its listeners learn the number; no session is added
    // or indexed.
    Q_EMIT state().history()->worker().unindexedChanged(sessions);
}

bool PanelFixture::linkSessionsFolder() {
    // Beside the data folder, inside the harness's own.
    sessionsAside_ = DataFolder::path() + QStringLiteral("-sessions");
    // The link takes the folder's old name, so it can be made only once the move has succeeded.
    // The path in `sessionsAside_` is what tells reset() that there is something to put back.
    return QDir().rename(SessionStore::sessionsFolder(), sessionsAside_) &&
           QFile::link(sessionsAside_, SessionStore::sessionsFolder());
}

QStringList PanelFixture::storedTitles() const {
    QStringList titles;
    // Reads the store itself rather than the history list in the state, so it shows what was
    // written, even if the list has not been reloaded.
    for (const SavedSession& session : SessionStore::loadAll()) {
        titles << session.title.value_or(QStringLiteral("(none)"));
    }
    return titles;
}

QString PanelFixture::viewingTitle() const {
    const auto& viewing = harness_.state().session()->viewingHistory();
    return viewing ? viewing->displayTitle() : QString();
}

PanelController* PanelFixture::newController() {
    auto* controller =
        new PanelController(panelPartsOf(state().viewParts(), state().environment().shell.get()));
    // The controller has no parent, so with this ownership the QML engine deletes it once nothing
    // in QML refers to it. The view must keep it in a property for as long as it is used, and C++
    // code must not delete it.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::JavaScriptOwnership);
    return controller;
}
