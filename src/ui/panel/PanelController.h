#pragma once

#include "app/AppState.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/ToolbarModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The C++ side of one panel: what its regions show, derived from the state,
// and the panel's own behaviours (becoming visible, going out of sight,
// following the line under edit). Each panel makes its own; the view state
// (expanded sections, follow flags, heights) lives on the panel view.
class PanelController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(BannerModel* banners READ banners CONSTANT)
    Q_PROPERTY(ToolbarModel* toolbar READ toolbar CONSTANT)
    Q_PROPERTY(FooterModel* footer READ footer CONSTANT)
    // The line whose editor is open, as text; empty for none.
    Q_PROPERTY(QString editingLineID READ editingLineID NOTIFY editingLineIDChanged)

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

    // Each time the panel comes on screen: the model flags and the input
    // devices at once, the Ollama status on the next turn.
    Q_INVOKABLE void panelShown();
    // When it goes out of sight: an open edit is kept, and an emptied one is
    // dropped without a notice.
    Q_INVOKABLE void panelHidden();

    // The split's rules (see TermsSplit) and the follow rule (ScrollFollow).
    Q_INVOKABLE static double maxTermsHeight(double splitHeight);
    Q_INVOKABLE static double clampTermsHeight(double termsHeight, double delta, double maximum);
    Q_INVOKABLE static double shownTermsHeight(double termsHeight, double maximum);
    Q_INVOKABLE static bool atBottom(double contentHeight, double scrolled, double viewHeight);

private:
    QPointer<AppState> state_;
    QMetaObject::Connection editingConnection_;
    BannerModel* banners_;
    ToolbarModel* toolbar_;
    FooterModel* footer_;
};
