// The domain draft's dealings with files: term-file import and export, and
// opening the stored term file in another program.
#include "ui/settings/DomainDraft.h"

#include "app/MainThreadPost.h"
#include "data/AtomicFile.h"
#include "data/UserTerms.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/TermFileImport.h"
#include "ui/settings/TermImportInbox.h"
#include "ui/settings/TermListEdits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

void DomainDraft::importTermFiles(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& url : files) {
        paths.append(url.toLocalFile());
    }
    if (paths.isEmpty()) {
        return;
    }
    ++importsRunning_;
    Q_EMIT importingChanged();
    // Always handed over through the event loop, never inside this call
    // (a read that is over before the continuation is attached would run it
    // at once). The tab may be left before the files are read: the result
    // then waits beside the session instead of going with the draft.
    continueOnMainThread(QCoreApplication::instance(), TermFileImport::start(paths),
                         [self = QPointer<DomainDraft>(this),
                          session = session_](const TermFileImport::Outcome& outcome) {
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [self, session, outcome] {
                                     if (self) {
                                         --self->importsRunning_;
                                         Q_EMIT self->importingChanged();
                                     }
                                     if (self && (!session || (self->didLoadInitial_ &&
                                                               self->session_ == session))) {
                                         self->mergeImport(outcome);
                                     } else if (session) {
                                         TermImportInbox::of(*session).park(outcome);
                                     }
                                 },
                                 Qt::QueuedConnection);
                         });
}

void DomainDraft::mergeImport(const TermFileImport::Outcome& outcome) {
    const QString refusals = TermFileImport::refusalsText(outcome.refused);
    if (outcome.lines.isEmpty()) {
        setBanner(refusals.isEmpty() ? DomainTexts::importFoundNothingBanner() : refusals,
                  !refusals.isEmpty(), BannerPlace::TermFiles);
        return;
    }
    // Counted when the files are in, against the draft as it is then.
    const qsizetype before = entryCount();
    setTerms(TermListEdits::appendingLines(draftTerms_, outcome.lines));
    const qsizetype after = entryCount();
    QString banner = DomainTexts::importedBanner(after - before, after);
    if (!refusals.isEmpty()) {
        banner += QStringLiteral("；") + refusals;
    }
    setBanner(banner, false, BannerPlace::TermFiles);
}

void DomainDraft::takeWaitingImport() {
    if (!didLoadInitial_ || !session_) {
        return;
    }
    if (const auto waiting = TermImportInbox::of(*session_).take()) {
        mergeImport(*waiting);
    }
}

QUrl DomainDraft::proposedExportFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return QUrl::fromLocalFile(QDir(folder).filePath(TermListEdits::exportFileName()));
}

void DomainDraft::exportTermFile(const QUrl& file) {
    const QString path = file.toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    if (const auto failure =
            AtomicFile::write(path, TermListEdits::exportText(draftTerms_).toUtf8(),
                              AtomicFile::Access::UserDocument)) {
        setBanner(DomainTexts::exportFailedBanner(*failure), true, BannerPlace::TermFiles);
        return;
    }
    setBanner(DomainTexts::exportedBanner(QFileInfo(path).fileName()), false,
              BannerPlace::TermFiles);
}

void DomainDraft::openTermsFile() {
    saveDraft(false);
    if (desktop_) {
        desktop_->open(QUrl::fromLocalFile(UserTerms::filePath()));
    }
}
