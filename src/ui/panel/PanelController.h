#pragma once

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/LiveSession.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/PanelCommand.h"
#include "ui/panel/PanelMenus.h"
#include "ui/panel/ToolbarModel.h"

#include "ui/components/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The C++ side of one panel: the parts its regions show, what the header,
// banners and footer make of them, its menus, and the panel's own
// behaviours (becoming visible, going out of sight, following the line under
// edit). The window that hosts a panel makes its controller and hands it to
// the view; the view state (expanded sections, follow flags, heights) lives
// on the panel view, and the layout rules it applies are PanelRules.
class PanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that hosts the panel")

    // The parts the panel's sections show, for the view to hand on.
    Q_PROPERTY(LiveSession* session READ session CONSTANT)
    Q_PROPERTY(LiveIntake* live READ live CONSTANT)
    Q_PROPERTY(LineEditing* editing READ editing CONSTANT)
    Q_PROPERTY(BackendSettings* backends READ backends CONSTANT)
    Q_PROPERTY(DomainSettings* domain READ domain CONSTANT)
    Q_PROPERTY(HistoryController* history READ history CONSTANT)
    Q_PROPERTY(ExportController* exports READ exports CONSTANT)
    Q_PROPERTY(OfflineModelController* offlineModel READ offlineModel CONSTANT)
    Q_PROPERTY(LanguageModel* languageModel READ languageModel CONSTANT)

    Q_PROPERTY(BannerModel* banners READ banners CONSTANT)
    Q_PROPERTY(ToolbarModel* toolbar READ toolbar CONSTANT)
    Q_PROPERTY(FooterModel* footer READ footer CONSTANT)
    // The line whose editor is open, as text; empty for none.
    Q_PROPERTY(QString editingLineID READ editingLineID NOTIFY editingLineIDChanged)
    // The panel's four menus, their rows built from the parts each time one
    // opens: the toolbar's more menu, the source and language pickers and
    // the footer's export menu.
    Q_PROPERTY(MenuSource* moreMenu READ moreMenu CONSTANT)
    Q_PROPERTY(MenuSource* sourceMenu READ sourceMenu CONSTANT)
    Q_PROPERTY(MenuSource* languageMenu READ languageMenu CONSTANT)
    Q_PROPERTY(MenuSource* exportMenu READ exportMenu CONSTANT)

public:
    // What one panel shows and acts on; what is not a part (starting the
    // program anew, quitting it) comes from the host as a function.
    struct Parts {
        LiveSession* session = nullptr;
        LiveIntake* live = nullptr;
        LineEditing* editing = nullptr;
        BackendSettings* backends = nullptr;
        DomainSettings* domain = nullptr;
        HistoryController* history = nullptr;
        ExportController* exports = nullptr;
        WindowController* windows = nullptr;
        UpdateController* update = nullptr;
        OfflineModelController* offlineModel = nullptr;
        OllamaController* ollama = nullptr;
        LanguageModel* languageModel = nullptr;
        AudioCapture* audioCapture = nullptr;
        LoginSwitch* login = nullptr;
        DesktopLinks* desktop = nullptr;
        // Starts the program anew and quits this one.
        std::function<void()> relaunch{};
        // Runs the termination handler and ends the program.
        std::function<void()> quit{};
    };

    explicit PanelController(Parts parts, QObject* parent = nullptr);
    ~PanelController() override;

    LiveSession* session() const { return session_; }
    LiveIntake* live() const { return live_; }
    LineEditing* editing() const { return editing_; }
    BackendSettings* backends() const { return backends_; }
    DomainSettings* domain() const { return domain_; }
    HistoryController* history() const { return history_; }
    ExportController* exports() const { return exports_; }
    OfflineModelController* offlineModel() const { return offlineModel_; }
    LanguageModel* languageModel() const { return languageModel_; }

    BannerModel* banners() const { return banners_; }
    ToolbarModel* toolbar() const { return toolbar_; }
    FooterModel* footer() const { return footer_; }
    QString editingLineID() const;
    Q_SIGNAL void editingLineIDChanged();
    MenuSource* moreMenu() const { return moreMenu_; }
    MenuSource* sourceMenu() const { return sourceMenu_; }
    MenuSource* languageMenu() const { return languageMenu_; }
    MenuSource* exportMenu() const { return exportMenu_; }

    // Each time the panel comes on screen: the model flags and the input
    // devices at once, the Ollama status on the next turn.
    Q_INVOKABLE void panelShown();
    // When it goes out of sight: an open edit is kept, and an emptied one is
    // dropped without a notice.
    Q_INVOKABLE void panelHidden();
    // The permission banners' restart: the program starts anew and this one
    // quits (its session is archived on the way out).
    Q_INVOKABLE void relaunch();

private:
    std::vector<MenuEntry> menuRows(const std::vector<PanelMenus::Entry>& entries) const;
    PanelCommand::Parts commandParts() const;

    QPointer<LiveSession> session_;
    QPointer<LiveIntake> live_;
    QPointer<LineEditing> editing_;
    QPointer<BackendSettings> backends_;
    QPointer<DomainSettings> domain_;
    QPointer<HistoryController> history_;
    QPointer<ExportController> exports_;
    QPointer<WindowController> windows_;
    QPointer<UpdateController> update_;
    QPointer<OfflineModelController> offlineModel_;
    QPointer<OllamaController> ollama_;
    QPointer<LanguageModel> languageModel_;
    QPointer<AudioCapture> audioCapture_;
    QPointer<LoginSwitch> login_;
    QPointer<DesktopLinks> desktop_;
    std::function<void()> relaunch_;
    std::function<void()> quit_;
    BannerModel* banners_;
    ToolbarModel* toolbar_;
    FooterModel* footer_;
    MenuSource* moreMenu_;
    MenuSource* sourceMenu_;
    MenuSource* languageMenu_;
    MenuSource* exportMenu_;
};
