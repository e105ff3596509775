// The domain draft's dealings with files: term-file import and export, and
// opening the stored term file in another program.
#include "ui/settings/DomainDraft.h"

#include "app/DesktopPort.h"
#include "app/MainThreadPost.h"
#include "data/AtomicFile.h"
#include "data/UserTerms.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/TermFileImport.h"
#include "ui/settings/TermListEdits.h"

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
    // The draft may be gone by the time the files are read.
    const QFuture<TermFileImport::Outcome> reading = TermFileImport::start(paths);
    continueOnMainThread(this, reading, [this](const TermFileImport::Outcome& outcome) {
        --importsRunning_;
        Q_EMIT importingChanged();
        const QString refusals = TermFileImport::refusalsText(outcome.refused);
        if (outcome.lines.isEmpty()) {
            setBanner(refusals.isEmpty() ? DomainTexts::importFoundNothingBanner() : refusals);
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
        setBanner(banner);
    });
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
    if (const auto failure = AtomicFile::write(path, TermListEdits::exportText(draftTerms_).toUtf8())) {
        setBanner(DomainTexts::exportFailedBanner(*failure));
        return;
    }
    setBanner(DomainTexts::exportedBanner(QFileInfo(path).fileName()));
}

void DomainDraft::openTermsFile() {
    saveDraft(false);
    if (state_ && state_->environment().desktop) {
        state_->environment().desktop->open(QUrl::fromLocalFile(UserTerms::filePath()));
    }
}
