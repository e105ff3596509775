#pragma once

#include "app/SaveDialogPort.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

// The export's save dialog: the desktop's file chooser as Qt draws it, with
// the request's title, button and proposed file name, HTML files only, and
// below it the two choices of the request (the AI summary, opening the page
// afterwards). It does not block: the answer goes to `done` when the user
// confirms or cancels.
class ExportSaveDialog final : public QObject, public SaveDialogPort {
    Q_OBJECT

public:
    // `folder` is where the dialog starts; empty means the documents folder.
    explicit ExportSaveDialog(QString folder = {}, QObject* parent = nullptr);
    ~ExportSaveDialog() override;

    void present(const HTMLExporter::SavePanelRequest& request, Done done) override;

    // The dialog on screen, if any.
    QFileDialog* dialog() const { return dialog_; }

private:
    QString folder_;
    QPointer<QFileDialog> dialog_;
};
