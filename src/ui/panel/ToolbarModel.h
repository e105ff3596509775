#pragma once

#include "ui/panel/PartFollower.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AudioCapture;
class DomainSettings;
class ExportController;
class HistoryController;
class LiveSession;
class WindowController;

// The panel's header: the toolbar row (running pill, new session, history,
// window-mode buttons, settings) and the pickers row (source, language,
// scene and terms). Follows the parts it was made with.
class ToolbarModel : public PartFollower {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel controller")

    Q_PROPERTY(bool runningPill READ runningPill NOTIFY changed)
    Q_PROPERTY(bool newSessionEnabled READ newSessionEnabled NOTIFY changed)
    Q_PROPERTY(bool floating READ floating NOTIFY changed)
    // The way back into the tray's popup; not on a desktop without a tray.
    Q_PROPERTY(bool popupOffered READ popupOffered NOTIFY changed)
    Q_PROPERTY(QString pinTitle READ pinTitle NOTIFY changed)
    Q_PROPERTY(QString pinIcon READ pinIcon NOTIFY changed)
    Q_PROPERTY(QString pinToolTip READ pinToolTip NOTIFY changed)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY changed)
    // What the pickers show when the row has no room for the whole titles.
    Q_PROPERTY(QString sourceShortTitle READ sourceShortTitle NOTIFY changed)
    Q_PROPERTY(QString sceneShortTitle READ sceneShortTitle NOTIFY changed)
    Q_PROPERTY(QString sourceIcon READ sourceIcon NOTIFY changed)
    Q_PROPERTY(bool sourceHighlighted READ sourceHighlighted NOTIFY changed)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString sceneTitle READ sceneTitle NOTIFY changed)
    Q_PROPERTY(QString sceneIcon READ sceneIcon NOTIFY changed)
    // The scene pill's name for a screen reader.
    Q_PROPERTY(QString sceneName READ sceneName NOTIFY changed)
    Q_PROPERTY(bool sceneHighlighted READ sceneHighlighted NOTIFY changed)

public:
    struct Parts {
        LiveSession* session = nullptr;
        AudioCapture* audioCapture = nullptr;
        DomainSettings* domain = nullptr;
        HistoryController* history = nullptr;
        ExportController* exports = nullptr;
        WindowController* windows = nullptr;
    };

    explicit ToolbarModel(const Parts& parts, QObject* parent = nullptr);

    bool runningPill() const { return shown_.runningPill; }
    bool newSessionEnabled() const { return shown_.newSessionEnabled; }
    bool floating() const { return shown_.floating; }
    bool popupOffered() const { return shown_.popupOffered; }
    QString pinTitle() const;
    QString pinIcon() const;
    QString pinToolTip() const;
    QString sourceTitle() const { return shown_.sourceTitle; }
    QString sourceShortTitle() const { return shown_.sourceShortTitle; }
    QString sceneShortTitle() const { return shown_.sceneShortTitle; }
    QString sourceIcon() const { return shown_.sourceIcon; }
    bool sourceHighlighted() const { return shown_.sourceHighlighted; }
    QString languageTitle() const { return shown_.languageTitle; }
    QString sceneTitle() const { return shown_.sceneTitle; }
    QString sceneIcon() const { return shown_.sceneIcon; }
    QString sceneName() const;
    bool sceneHighlighted() const { return shown_.sceneHighlighted; }

    // Archives the session on screen and starts an empty one.
    Q_INVOKABLE void newSession();
    // Reads the saved sessions afresh for the history browser.
    Q_INVOKABLE void reloadHistory();
    Q_INVOKABLE void toPopover();
    // Into the detached window, always on top when it was last time.
    Q_INVOKABLE void detach();
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openDomainSettings();

private:
    struct Shown {
        bool runningPill = false;
        bool newSessionEnabled = false;
        bool floating = false;
        bool popupOffered = true;
        QString sourceTitle;
        QString sourceShortTitle;
        QString sourceIcon;
        bool sourceHighlighted = false;
        QString languageTitle;
        QString sceneTitle;
        QString sceneShortTitle;
        QString sceneIcon;
        bool sceneHighlighted = false;
        bool operator==(const Shown&) const = default;
    };

    void refresh() override;

    QPointer<LiveSession> session_;
    QPointer<AudioCapture> audioCapture_;
    QPointer<DomainSettings> domain_;
    QPointer<HistoryController> history_;
    QPointer<ExportController> exports_;
    QPointer<WindowController> windows_;
    Shown shown_;
};
