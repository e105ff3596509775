#pragma once

#include "AppHarness.h"
#include "ui/panel/PanelController.h"
#include "ui/shell/WindowActions.h"

#include <QObject>
#include <QStringList>

#include <memory>

// Seeds the shared state for the panel's Qt Quick tests and reports what
// reached the fakes. reset() puts the state back to an idle, empty live
// session with the remote engine and no banner, which every test starts
// from; the window keys of the shell come from `actions`.
class PanelFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(WindowActions* actions READ actions CONSTANT)

public:
    explicit PanelFixture(AppHarness& harness, QObject* parent = nullptr);
    ~PanelFixture() override;

    WindowActions* actions() const { return actions_.get(); }

    // A new panel's controller on the shared state, as a panel window makes
    // it; owned by the caller (the view that shows it).
    Q_INVOKABLE PanelController* newController();

    Q_INVOKABLE void reset();
    Q_INVOKABLE void appendLines(int count);
    // The transcript becomes `count` lines at once (a seed, not an intake).
    Q_INVOKABLE void fillLines(int count);
    // A recognised line through the state's intake, with its cap.
    Q_INVOKABLE void hear(const QString& text);
    Q_INVOKABLE void addTerms(int count);
    Q_INVOKABLE void addTerm(const QString& term, const QString& expansion,
                             const QString& explanation);
    // A term the explainer found, through the state's intake, with its cap.
    Q_INVOKABLE void explain(const QString& term, const QString& explanation);
    Q_INVOKABLE void setPhase(int phase, const QString& message = {});
    // A start that could not make its recognition engine.
    Q_INVOKABLE void setEngineStartFailed(const QString& message);
    // The recogniser keeps failing with `detail`; empty clears it.
    Q_INVOKABLE void setRecognizerFailure(const QString& detail);
    // A piece of speech given up, as a pipeline reports it.
    Q_INVOKABLE void loseSpeech(const QString& error);
    Q_INVOKABLE void setFinishingSpeech(bool finishing);
    Q_INVOKABLE void setNotice(const QString& text);
    Q_INVOKABLE void setDeletedLine(bool present);
    Q_INVOKABLE void setSuggestion(const QString& wrong, const QString& corrected);
    Q_INVOKABLE void announceUpdate(const QString& version);
    // The service address as the preference holds it; empty removes it.
    Q_INVOKABLE void setServiceAddress(const QString& address);
    Q_INVOKABLE void showSavedSession(const QString& title);
    Q_INVOKABLE void setExportRunning(bool running);
    // The offline engine, with its model installed or not.
    Q_INVOKABLE void useLocalEngine(bool modelInstalled);
    // The model's download has a file to fetch (by default it has none, and
    // succeeds at once); the mirrors are engineFixture's.
    Q_INVOKABLE void giveTheModelAFile();
    Q_INVOKABLE void setMicrophoneNeeded(bool needed);
    Q_INVOKABLE void setLanguage(int language);
    // The devices the sound server lists; `inDeviceList` puts them in the
    // state's list too, otherwise they show only after a refresh.
    Q_INVOKABLE void setDevices(const QStringList& names, bool inDeviceList = true);
    Q_INVOKABLE bool beginEdit(int line);

    // One line at the end; its id as the views name it. A line with an
    // `originalText` (not undefined) was edited by hand before.
    Q_INVOKABLE QString addLine(const QString& text, const QString& speaker = {},
                                bool pending = false, const QVariant& originalText = {});
    Q_INVOKABLE QString lineId(int line) const;
    Q_INVOKABLE QString lineText(int line) const;
    // The line's recognised text kept after an edit; undefined for none.
    Q_INVOKABLE QVariant lineOriginal(int line) const;
    Q_INVOKABLE void setInterim(const QString& text);
    // The cloud back end with a key (ready) or without one.
    Q_INVOKABLE void setLlmReady(bool ready);
    Q_INVOKABLE QStringList copied() const;
    // What another program put on the clipboard, for a paste.
    Q_INVOKABLE void setClipboardText(const QString& text);
    // The file names the export's save dialog proposed since the last reset
    // (the dialog is cancelled, so no export runs).
    Q_INVOKABLE QStringList exportFilesAsked() const;

    // Saved sessions, each {title (absent: none), line, term (optional)},
    // written to the history folder in place of what was there; returns once
    // the state's list holds them.
    Q_INVOKABLE bool saveSessions(const QVariantList& sessions);
    // As at start-up, before the first read of the history has ended.
    Q_INVOKABLE void setHistoryLoading(bool loading);
    // As the history's worker tells it: sessions not in the search indexes yet.
    Q_INVOKABLE void setUnindexed(int sessions);
    // The history folder moves aside and a link takes its place: its
    // sessions are read through it, never changed. reset() puts it back.
    Q_INVOKABLE bool linkSessionsFolder();
    // The stored titles, newest first; "(none)" for an untitled session.
    Q_INVOKABLE QStringList storedTitles() const;
    Q_INVOKABLE QString viewingTitle() const;

    // What reached the shell and the desktop since the last reset.
    Q_INVOKABLE QStringList shellLog() const;
    Q_INVOKABLE QStringList openedAddresses() const;
    Q_INVOKABLE QString sourceText() const;

private:
    AppState& state() { return harness_.state(); }

    AppHarness& harness_;
    std::unique_ptr<WindowActions> actions_;
    // Where linkSessionsFolder() moved the history folder.
    QString sessionsAside_;
};
