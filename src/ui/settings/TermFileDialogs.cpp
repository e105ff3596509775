/*
 * Runs the import and export choosers as non-blocking widget dialogs, one at a time. Each request
 * gets a dialog from makeDialog(), sets its modes, filters and accept label, and hands it to
 * present(), which shows it and passes confirmed files on. The script overloads wrap their
 * function in a C++ callback and share the same path. While dialog_ is set, a further request only
 * brings that dialog forward, and its own callback is dropped.
 */
#include "ui/settings/TermFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QWindow>

Q_LOGGING_CATEGORY(lcTermDialogs, "quillmere.ui.settings")

namespace {

// Falls back from the given folder to the documents folder, then to home, taking the first two
// only if they exist; an import passes no folder and so starts at the second step.
QString startFolder(const QString& given) {
    if (!given.isEmpty() && QDir(given).exists()) {
        return given;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

TermFileDialogs::TermFileDialogs(QObject* parent) : QObject(parent) {}

// The dialog has no parent widget to delete it. If it has already closed, the guarded pointer is
// null and the delete does nothing.
TermFileDialogs::~TermFileDialogs() {
    // A dialog still up when the tab goes answers nobody.
    delete dialog_;
}

void TermFileDialogs::setParentWindow(QWindow* window) {
    if (parentWindow_ == window) {
        return;
    }
    parentWindow_ = window;
    Q_EMIT parentWindowChanged();
}

QString TermFileDialogs::importTitle() {
    return QStringLiteral("导入自定义术语词表");
}

QString TermFileDialogs::importMessage() {
    return QStringLiteral(
        "支持 .txt / .csv / .tsv / .md（一行一词、逗号分隔，或 标准词 <= 误识词1, 误识词2）");
}

QString TermFileDialogs::exportTitle() {
    return QStringLiteral("导出自定义术语词表");
}

// Returns null when nothing new should be shown, and callers then stop without calling back. A
// dialog it does return is not yet in dialog_, so the caller must pass it to present().
QFileDialog* TermFileDialogs::makeDialog(const QString& title, const QString& folder) {
    // Qt Quick's own dialog needs modules this desktop may not have; the
    // widget dialog is always there (the program runs on a QApplication).
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        qCWarning(lcTermDialogs) << "no file dialog without a QApplication";
        return nullptr;
    }
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return nullptr;
    }
    auto* dialog = new QFileDialog(nullptr, title, startFolder(folder));
    // Deletion on close also clears dialog_, which is what lets the next request open a dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The import message is added to the widget dialog's own grid layout, which a native dialog
    // would not display.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    return dialog;
}

void TermFileDialogs::present(QFileDialog* dialog,
                              std::function<void(const QList<QUrl>&)> accepted) {
    // The program ships no translations of Qt's own texts; the labels the
    // dialog lets us set speak the program's language. Set last: the accept
    // mode puts Qt's own back.
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    // finished comes for cancelling as well as confirming, so the result is tested. With this
    // object as context, no answer arrives after it is destroyed.
    connect(dialog, &QFileDialog::finished, this,
            [dialog, accepted = std::move(accepted)](int result) {
                const QList<QUrl> urls = dialog->selectedUrls();
                if (result == QDialog::Accepted && !urls.isEmpty()) {
                    accepted(urls);
                }
            });
    // Asking for the id forces the native window into being; before that windowHandle() is null
    // and no transient parent could be set. Both the parent and the modality have to be in place
    // before show().
    dialog->winId();
    if (parentWindow_ && dialog->windowHandle() != nullptr) {
        // Modal to the settings window: it cannot be closed, nor the tab
        // left, while the dialog is up.
        dialog->windowHandle()->setTransientParent(parentWindow_);
        dialog->setWindowModality(Qt::WindowModal);
    }
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TermFileDialogs::chooseImportFiles(FilesChosen done) {
    QFileDialog* dialog = makeDialog(importTitle(), {});
    if (dialog == nullptr) {
        return;
    }
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(
        {QStringLiteral("词表文件 (*.txt *.csv *.tsv *.md)"), QStringLiteral("所有文件 (*)")});
    // Set after the accept mode, which would otherwise replace it with Qt's own label.
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("导入"));
    // The dialog has no line of its own for a message: one goes below it.
    auto* message = new QLabel(importMessage(), dialog);
    message->setObjectName(QStringLiteral("importMessage"));
    message->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // rowCount() is the first row past the existing ones, and a column span of -1 stretches
        // the message to the right edge.
        grid->addWidget(message, grid->rowCount(), 0, 1, -1);
    }
    present(dialog, [done = std::move(done)](const QList<QUrl>& urls) {
        // Calling an empty std::function would throw, so a missing callback is skipped.
        if (done) {
            done(urls);
        }
    });
}

void TermFileDialogs::chooseExportFile(const QUrl& proposedFile, FileChosen done) {
    // A proposal of /home/me/terms.txt opens the dialog in /home/me and offers terms.txt; if that
    // folder does not exist, startFolder() picks another and the name is still offered.
    const QFileInfo proposed(proposedFile.toLocalFile());
    QFileDialog* dialog = makeDialog(exportTitle(), proposed.absolutePath());
    if (dialog == nullptr) {
        return;
    }
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("纯文本 (*.txt)"));
    // A name typed without an extension gets this one: terms becomes terms.txt.
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("导出"));
    dialog->selectFile(proposed.fileName());
    present(dialog, [done = std::move(done)](const QList<QUrl>& urls) {
        if (done) {
            // present() answers only with a non-empty list, so there is a first element to take.
            done(urls.constFirst());
        }
    });
}

void TermFileDialogs::chooseImportFiles(const QJSValue& done) {
    chooseImportFiles(
        [this, done](const QList<QUrl>& files) { callBack(done, QVariant::fromValue(files)); });
}

void TermFileDialogs::chooseExportFile(const QUrl& proposedFile, const QJSValue& done) {
    chooseExportFile(proposedFile,
                     [this, done](const QUrl& file) { callBack(done, QVariant::fromValue(file)); });
}

// The engine is needed to turn the URLs into script values, so an object that belongs to no QML
// engine makes no call. An error thrown by the script function ends here as a logged warning.
void TermFileDialogs::callBack(QJSValue done, const QVariant& argument) {
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr || !done.isCallable()) {
        return;
    }
    const QJSValue result = done.call({engine->toScriptValue(argument)});
    if (result.isError()) {
        qCWarning(lcTermDialogs) << "the file dialog's answer failed:" << result.toString();
    }
}
