/*
 * Holds the term list and the scene in two fields and keeps them in step with their files. A
 * reload reads a file on a worker and comes back to the main thread to take the text in; a save or
 * an added term writes the file first and changes the field only if that worked. Both then call
 * the hooks, which carry the change to the rest of the program. The watches in files_ are shared
 * by start-up and the reloads: stamp, last refusal and the look still running.
 */
#include "app/DomainSettings.h"

#include "app/MainThreadPost.h"
#include "data/ScenePrompt.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"

DomainSettings::DomainSettings(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

void DomainSettings::loadAtStart() {
    // Stamped before reading: a change made while the file is read is read
    // again by the first reload.
    UserTerms::ensureFile();
    const QString termsPath = UserTerms::filePath();
    files_.terms.stamp = UserTextFile::stamp(termsPath);
    // Exactly 65536 bytes is still read here; one byte more goes to the worker. The short path
    // sets the field alone, without termsAdopted, whereas the long one arrives later and goes
    // through adoptUserTerms.
    if (files_.terms.stamp.size <= startReadLimit) {
        const auto terms = UserTerms::read();
        noteRefusal(files_.terms, terms, QStringLiteral("user terms"));
        assignUserTerms(terms.value);
    } else {
        // A long list (a million lines take seconds to read) comes in on the
        // reload's worker; the program starts without it meanwhile, and a
        // reload due before then waits for it.
        const auto look = UserFileReload::look(termsPath, UserFileReload::Watch{}, &UserTerms::read,
                                               QStringList());
        files_.terms.pending =
            continueOnMainThread(this, look, [this](const UserFileReload::Look<QStringList>& look) {
                files_.terms.stamp = look.stamp;
                if (look.loaded &&
                    noteRefusal(files_.terms, *look.loaded, QStringLiteral("user terms"))) {
                    adoptUserTerms(look.loaded->value);
                }
            });
    }

    ScenePrompt::ensureFile();
    files_.scene.stamp = UserTextFile::stamp(ScenePrompt::filePath());
    const auto scene = ScenePrompt::read();
    noteRefusal(files_.scene, scene, QStringLiteral("scene prompt"));
    assignScenePrompt(scene.value);
}

QFuture<void> DomainSettings::reloadUserTerms() {
    // After the termination handler the process is about to end.
    if (hooks_.ending()) {
        return QtFuture::makeReadyFuture();
    }
    UserFileReload::Watch& watch = files_.terms;
    // One look at a time: a caller that comes while one runs shares its future, so two answers
    // cannot arrive out of order.
    if (watch.pending.isRunning()) {
        return watch.pending;
    }
    const QString path = UserTerms::filePath();
    const auto look = UserFileReload::look(path, watch, &UserTerms::read, userTerms());
    watch.pending = continueOnMainThread(
        this, look, [this, path](const UserFileReload::Look<QStringList>& look) {
            // A look that is no longer current is dropped before its stamp is recorded, so the
            // next reload starts from the older stamp.
            if (!look.loaded || !UserFileReload::isCurrent(path, look)) {
                return QtFuture::makeReadyFuture();
            }
            files_.terms.stamp = look.stamp;
            // noteRefusal comes first so that a refusal, or its end, is noticed even when the text
            // is unchanged. The comparison is with the list in use now, which a save or an added
            // term may have replaced while the worker was reading.
            if (!noteRefusal(files_.terms, *look.loaded, QStringLiteral("user terms")) ||
                !look.differsFrom(userTerms())) {
                return QtFuture::makeReadyFuture();
            }
            const QStringList lines = look.loaded->value;
            adoptUserTerms(lines);
            hooks_.correctWith(lines);
            return UserFileReload::logOnWorker([lines] {
                return QStringLiteral("user terms: ") + lines.join(QStringLiteral(", "));
            });
        });
    return watch.pending;
}

QFuture<void> DomainSettings::reloadScenePrompt() {
    // After the termination handler the process is about to end.
    if (hooks_.ending()) {
        return QtFuture::makeReadyFuture();
    }
    UserFileReload::Watch& watch = files_.scene;
    if (watch.pending.isRunning()) {
        return watch.pending;
    }
    const QString path = ScenePrompt::filePath();
    const auto look = UserFileReload::look(path, watch, &ScenePrompt::read, scenePrompt());
    watch.pending =
        continueOnMainThread(this, look, [this, path](const UserFileReload::Look<QString>& look) {
            if (!look.loaded || !UserFileReload::isCurrent(path, look)) {
                return QtFuture::makeReadyFuture();
            }
            files_.scene.stamp = look.stamp;
            if (!noteRefusal(files_.scene, *look.loaded, QStringLiteral("scene prompt")) ||
                !look.differsFrom(scenePrompt())) {
                return QtFuture::makeReadyFuture();
            }
            const QString text = look.loaded->value;
            assignScenePrompt(text);
            // Unlike new terms, a new scene starts no correction of the transcript from here. An
            // empty text is adopted like any other, which clears the scene.
            hooks_.sceneAdopted(text);
            return UserFileReload::logOnWorker([text] {
                return QStringLiteral("scene prompt: ") +
                       (text.isEmpty() ? QStringLiteral("(空)") : text);
            });
        });
    return watch.pending;
}

template <typename T>
bool DomainSettings::noteRefusal(UserFileReload::Watch& watch,
                                 const UserTextFile::Loaded<T>& loaded, const QString& logTag) {
    const std::optional<UserTextFile::Refusal> refusal = loaded.refusal;
    // Only a change of refusal is logged and shown: the same one met on three reloads in a row
    // gives one log line. When the file can be read again nothing is logged, but the notice is
    // worked out afresh.
    if (refusal != watch.refusal) {
        watch.refusal = refusal;
        if (refusal) {
            sessionLog(logTag + QStringLiteral(" not read: ") + refusal->description());
        }
        showUnreadableNotice();
    }
    return !loaded.wasRefused();
}

void DomainSettings::showUnreadableNotice() {
    // The notice about the files stays until they can be read again.
    const QString text = UserFileReload::unreadableNotice(files_, userTerms().size());
    if (!text.isEmpty()) {
        hooks_.holdFilesNotice(text);
    } else if (!files_.notice.isEmpty()) {
        // Taken back only if a notice was being held, which is why files_.notice is updated last:
        // overwritten earlier, it would be empty here and the notice would stay.
        hooks_.holdFilesNotice(std::nullopt);
    }
    files_.notice = text;
}

// Each file that could not be written keeps its field, the workers' copies
// and the transcript as they were; a field that went ahead of its file would
// be reverted silently by the next reload from disk.

bool DomainSettings::save(const QString& scene, const QStringList& terms) {
    const QString trimmedScene = scene.trimmed();
    const QStringList merged = UserTerms::serializedLines(UserTerms::entries(terms));
    const auto sceneSaved = ScenePrompt::save(trimmedScene);
    const auto termsSaved = UserTerms::save(merged);

    if (sceneSaved) {
        assignScenePrompt(trimmedScene);
        hooks_.sceneAdopted(trimmedScene);
    }
    if (termsSaved) {
        adoptUserTerms(merged);
        // An emptied list is still adopted, so that the old terms go out of use, but it holds
        // nothing to correct the transcript with.
        if (!merged.isEmpty()) {
            hooks_.correctWith(merged);
        }
    }

    if (sceneSaved && termsSaved) {
        hooks_.showNotice(
            QStringLiteral("领域场景与术语词库（%1 词）已保存并即时生效。").arg(merged.size()));
    } else if (termsSaved) {
        hooks_.showNotice(
            QStringLiteral("术语词库（%1 词）已保存；领域场景未保存：%2。")
                .arg(QString::number(merged.size()), sceneSaved.error().whyNotWritten()));
    } else if (sceneSaved) {
        hooks_.showNotice(QStringLiteral("领域场景已保存；术语词库未保存：%1，仍使用原词库。")
                              .arg(termsSaved.error().whyNotWritten()));
    } else {
        hooks_.showNotice(
            QStringLiteral("领域场景与术语词库均未保存：%1；%2。")
                .arg(sceneSaved.error().whyNotWritten(), termsSaved.error().whyNotWritten()));
    }
    return sceneSaved && termsSaved;
}

void DomainSettings::addTerm(const QString& term) {
    const auto entry = UserTerms::parseLine(term);
    // Text that parses to no entry, or a term already in the list, ends here without a notice.
    if (!entry || UserTerms::containsTerm(term, userTerms())) {
        return;
    }
    if (const auto why = addCorrectionLine(UserTerms::entryLine(*entry))) {
        // Both values go into one arg call: chained, a term such as 50%2 would have its own %2
        // replaced by the reason.
        hooks_.showNotice(
            QStringLiteral("未能将「%1」加入自定义词库：%2。").arg(entry->canonical, *why));
        return;
    }
    hooks_.showNotice(QStringLiteral("已将「%1」加入自定义词库（共 %2 词）。")
                          .arg(entry->canonical, QString::number(userTerms().size())));
}

std::optional<QString> DomainSettings::addCorrectionLine(const QString& line) {
    const QStringList lines =
        UserTerms::serializedLines(UserTerms::entries(userTerms() + QStringList{line}));
    if (const auto saved = UserTerms::save(lines); !saved) {
        return saved.error().whyNotWritten();
    }
    adoptUserTerms(lines);
    // Only the added line goes to the transcript; save and a reload hand over the whole list.
    hooks_.correctWith({line});
    return std::nullopt;
}

// The field is set before the hook runs, so code called from termsAdopted that reads userTerms()
// finds the new list.
void DomainSettings::adoptUserTerms(const QStringList& lines) {
    assignUserTerms(lines);
    hooks_.termsAdopted(lines);
}
