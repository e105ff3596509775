#pragma once

#include "app/AppState.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/ToolbarModel.h"

#include "ui/components/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The C++ side of one panel: what its regions show, derived from the state,
// its menus, and the panel's own behaviours (becoming visible, going out of
// sight, following the line under edit). Each panel makes its own; the view
// state (expanded sections, follow flags, heights) lives on the panel view,
// and the layout rules it applies are PanelRules.
class PanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(BannerModel* banners READ banners CONSTANT)
    Q_PROPERTY(ToolbarModel* toolbar READ toolbar CONSTANT)
    Q_PROPERTY(FooterModel* footer READ footer CONSTANT)
    // The line whose editor is open, as text; empty for none.
    Q_PROPERTY(QString editingLineID READ editingLineID NOTIFY editingLineIDChanged)
    // The panel's four menus, their rows built from the state each time one
    // opens: the toolbar's more menu, the source and language pickers and
    // the footer's export menu.
    Q_PROPERTY(MenuSource* moreMenu READ moreMenu CONSTANT)
    Q_PROPERTY(MenuSource* sourceMenu READ sourceMenu CONSTANT)
    Q_PROPERTY(MenuSource* languageMenu READ languageMenu CONSTANT)
    Q_PROPERTY(MenuSource* exportMenu READ exportMenu CONSTANT)

public:
    explicit PanelController(QObject* parent = nullptr);
    ~PanelController() override;

    AppState* state() const { return state_; }
    void setState(AppState* state);
    Q_SIGNAL void stateChanged();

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

private:
    QPointer<AppState> state_;
    QMetaObject::Connection editingConnection_;
    BannerModel* banners_;
    ToolbarModel* toolbar_;
    FooterModel* footer_;
    MenuSource* moreMenu_;
    MenuSource* sourceMenu_;
    MenuSource* languageMenu_;
    MenuSource* exportMenu_;
};
