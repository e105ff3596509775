#pragma once

#include "app/StateField.h"
#include "app/UserFileReload.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The user's domain: the term list (terms.txt) and the scene (scene.txt).
// Read at start-up and again whenever a file changed on disk; saved by the
// domain tab, a term card's + 词库 and a remembered correction. A file that
// cannot be read is never written over: its last list stays in use and the
// notice says why. Owned by the application state; main thread only.
class DomainSettings final : public QObject {
    Q_OBJECT
    QM_PROPERTY(QStringList, userTerms, UserTerms)
    QM_PROPERTY(QString, scenePrompt, ScenePrompt)

public:
    // What a changed list or scene needs of the rest of the program.
    struct Hooks {
        std::function<void(const QString&)> showNotice;
        // Why a file is not read, for as long as it is not: none once both
        // are read again.
        std::function<void(const std::optional<QString>&)> holdFilesNotice;
        // The term list in use changed: every worker holding a copy takes it.
        std::function<void(const QStringList&)> termsAdopted;
        // New or changed lines: the transcript is corrected with them.
        std::function<void(const QStringList&)> correctWith;
        std::function<void(const QString&)> sceneAdopted;
        // The program is ending: no file is read any more.
        std::function<bool()> ending;
    };

    explicit DomainSettings(Hooks hooks, QObject* parent = nullptr);

    // A term list of up to this many bytes is read at start-up where it is
    // asked for; a longer one on the reload's worker.
    static constexpr qint64 startReadLimit = 64 * 1024;

    // Creates missing files and reads both; a refusal is noted and shown.
    void loadAtStart();
    // Shows why a file is not read, or takes that notice back once both are.
    void showUnreadableNotice();
    // Each reads its file on a worker when it changed, and takes it in; the
    // future finishes once it has (or when nothing changed).
    QFuture<void> reloadUserTerms();
    QFuture<void> reloadScenePrompt();

    // True when both files were written; otherwise the notice tells which
    // was not and why, and its field stays as it was.
    bool save(const QString& scene, const QStringList& terms);
    Q_INVOKABLE void addTerm(const QString& term);
    // Adds a "correct <= wrong" line and applies it; the reason when the
    // list could not be written.
    std::optional<QString> addCorrectionLine(const QString& line);
    // The list, the explainer and the recognizer's hotwords hold one term
    // list: a change that reached only some of them would correct against
    // stale terms.
    void adoptUserTerms(const QStringList& lines);

private:
    template <typename T>
    bool noteRefusal(UserFileReload::Watch& watch, const UserTextFile::Loaded<T>& loaded,
                     const QString& logTag);

    const Hooks hooks_;
    UserFileReload::Watches files_;
};
