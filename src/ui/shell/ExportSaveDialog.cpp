#include "ui/shell/ExportSaveDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>

#include <memory>

namespace {

QString startFolder(const QString& given) {
    if (!given.isEmpty()) {
        return given;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

ExportSaveDialog::ExportSaveDialog(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

ExportSaveDialog::~ExportSaveDialog() {
    delete dialog_;
}

void ExportSaveDialog::present(const HTMLExporter::SavePanelRequest& request, Done done) {
    // Qt's own dialog rather than the desktop's: only it takes the two
    // check boxes.
    auto* dialog = new QFileDialog(nullptr, request.title, startFolder(folder_));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("HTML 网页 (*.html *.htm)"));
    dialog->setDefaultSuffix(QStringLiteral("html"));
    dialog->setLabelText(QFileDialog::Accept, request.confirmLabel);
    // The program ships no translations of Qt's own texts; the labels the
    // dialog lets us set speak the program's language.
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog->selectFile(request.proposedFileName);

    auto* summary = new QCheckBox(request.summaryLabel, dialog);
    summary->setObjectName(QStringLiteral("summaryCheckBox"));
    summary->setEnabled(request.summaryEnabled);
    summary->setChecked(request.summaryChecked);
    auto* open = new QCheckBox(request.openLabel, dialog);
    open->setObjectName(QStringLiteral("openCheckBox"));
    open->setChecked(request.openChecked);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(summary, row, 0, 1, -1);
        grid->addWidget(open, row + 1, 0, 1, -1);
    }

    // The answer goes once, whichever way the dialog ends.
    auto answer = std::make_shared<Done>(std::move(done));
    connect(dialog, &QFileDialog::finished, this, [dialog, summary, open, answer](int result) {
        if (!*answer) {
            return;
        }
        const Done reply = std::exchange(*answer, Done{});
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result != QDialog::Accepted || urls.isEmpty()) {
            reply(std::nullopt);
            return;
        }
        reply(HTMLExporter::SavePanelAnswer{
            .url = urls.constFirst(), .summaryChecked = summary->isChecked(), .openChecked = open->isChecked()});
    });

    // Over the panel's window when that stays on screen (the detached
    // window may be kept above others); the tray popup hides as the dialog
    // takes the focus, so the dialog stands alone then.
    QWindow* over = QGuiApplication::focusWindow();
    dialog->winId();
    if (over != nullptr && over->type() != Qt::Tool && dialog->windowHandle() != nullptr) {
        dialog->windowHandle()->setTransientParent(over);
    }
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
