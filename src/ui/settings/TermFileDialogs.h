#pragma once

#include <QFileDialog>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The term editor's file dialogs: any number of files to import, one file to
// export to. Qt's own widget dialog, in the program's language, modal to the
// settings window so that the tab (and its unsaved draft) stays while the
// dialog is up. Neither call blocks: the chosen files go to `done` once the
// user confirms; a cancelled dialog calls nothing.
class TermFileDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The window the dialogs belong to; none lets them stand alone.
    Q_PROPERTY(
        QWindow* parentWindow READ parentWindow WRITE setParentWindow NOTIFY parentWindowChanged)

public:
    using FilesChosen = std::function<void(const QList<QUrl>& files)>;
    using FileChosen = std::function<void(const QUrl& file)>;

    explicit TermFileDialogs(QObject* parent = nullptr);
    ~TermFileDialogs() override;

    QWindow* parentWindow() const { return parentWindow_; }
    void setParentWindow(QWindow* window);
    Q_SIGNAL void parentWindowChanged();

    void chooseImportFiles(FilesChosen done);
    // `proposedFile` names the folder the dialog opens in and the file name
    // it offers.
    void chooseExportFile(const QUrl& proposedFile, FileChosen done);

    // The same for the views: `done` is a function of the files (a list of
    // URLs) or of the file (a URL).
    Q_INVOKABLE void chooseImportFiles(const QJSValue& done);
    Q_INVOKABLE void chooseExportFile(const QUrl& proposedFile, const QJSValue& done);

    // The dialog on screen, if any.
    QFileDialog* dialog() const { return dialog_; }

    static QString importTitle();
    static QString importMessage();
    static QString exportTitle();

private:
    QFileDialog* makeDialog(const QString& title, const QString& folder);
    void present(QFileDialog* dialog, std::function<void(const QList<QUrl>&)> accepted);
    void callBack(QJSValue done, const QVariant& argument);

    QPointer<QWindow> parentWindow_;
    QPointer<QFileDialog> dialog_;
};
