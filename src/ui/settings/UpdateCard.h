#pragma once

#include "app/DesktopLinks.h"
#include "app/UpdateController.h"
#include "ui/settings/PartBoundModel.h"
#include "ui/settings/UpdateCardText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The general tab's software-update card: what it shows for the program's
// update state, and the update operations its buttons call. It keeps nothing
// of its own.
class UpdateCard : public PartBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // The updates; the desktop that opens a release's pages.
    Q_PROPERTY(UpdateController* update READ update WRITE setUpdate NOTIFY updateChanged)
    Q_PROPERTY(DesktopLinks* desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)

    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    // 0 none, 1 up to date, 2 a new version.
    Q_PROPERTY(int badge READ badge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString sentence READ sentence NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // The action area exists while a manifest is pending.
    Q_PROPERTY(bool hasActions READ hasActions NOTIFY changed)
    Q_PROPERTY(bool showsNotes READ showsNotes NOTIFY changed)
    Q_PROPERTY(QString notesHeading READ notesHeading NOTIFY changed)
    // Styled text: the notes' own text, and their web addresses as links.
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    // UpdateCardText::ActionRow: 0 offer, 1 install, 2 installing, 3 downloading.
    Q_PROPERTY(int actionRow READ actionRow NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool canOpenDownloadPage READ canOpenDownloadPage NOTIFY changed)
    // The action row's buttons (see UpdateCardText::buttons): an install
    // button only where this machine can install, and the download page,
    // which leads when it is the only offer.
    Q_PROPERTY(bool showsInstall READ showsInstall NOTIFY changed)
    Q_PROPERTY(QString installTitle READ installTitle NOTIFY changed)
    Q_PROPERTY(bool showsDownloadPage READ showsDownloadPage NOTIFY changed)
    Q_PROPERTY(bool downloadPageLeads READ downloadPageLeads NOTIFY changed)
    Q_PROPERTY(QString downloadPageTitle READ downloadPageTitle CONSTANT)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(bool checkSpins READ checkSpins NOTIFY changed)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)

public:
    explicit UpdateCard(QObject* parent = nullptr);

    static QString currentVersion();
    int badge() const;
    QString badgeText() const;
    QString sentence() const;
    bool failed() const;
    bool hasActions() const;
    bool showsNotes() const;
    QString notesHeading() const;
    QString notes() const;
    int actionRow() const;
    double progress() const;
    bool canOpenDownloadPage() const;
    bool showsInstall() const;
    QString installTitle() const;
    bool showsDownloadPage() const;
    bool downloadPageLeads() const;
    static QString downloadPageTitle();
    QString checkLabel() const;
    bool checkSpins() const;
    bool checkEnabled() const;

    // A user's check: shows "checking", then the answer or the failure.
    Q_INVOKABLE void check();
    // Download, verify and install the pending version.
    Q_INVOKABLE void updateNow();
    // Install the version that is downloaded already.
    Q_INVOKABLE void installNow();
    Q_INVOKABLE void cancelDownload();
    // The pending version's download page in the browser, when it is a web
    // address; anything else is not opened.
    Q_INVOKABLE void openDownloadPage();
    // A link of the notes, in the browser; only a web address is opened.
    Q_INVOKABLE void openNotesLink(const QString& link);

    UpdateController* update() const { return update_; }
    void setUpdate(UpdateController* update);
    Q_SIGNAL void updateChanged();
    DesktopLinks* desktop() const { return desktop_; }
    void setDesktop(DesktopLinks* desktop);
    Q_SIGNAL void desktopChanged();

private:
    void follow() override;
    UpdateUIState current() const;
    UpdateCardText::Capabilities capabilities() const;
    std::vector<UpdateCardText::Button> buttons() const;

    QPointer<UpdateController> update_;
    QPointer<DesktopLinks> desktop_;
};
