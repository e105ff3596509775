#pragma once

#include "app/ShellPort.h"
#include "app/ViewParts.h"
#include "ui/shell/ShellWindows.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantMap>

class QQmlEngine;
#include <QQuickWindow>
class WindowActions;

// The settings window: made on first show (840 × 620, at least 740 × 540,
// centred), reused while it is open, titled after the active tab, above other
// windows exactly while the panel floats. Closing it drops it; the next show
// makes a new one.
class SettingsWindowManager final : public QObject, public SettingsWindowHost {
    Q_OBJECT

public:
    static constexpr QSize size{840, 620};
    static constexpr QSize minimumSize{740, 540};

    SettingsWindowManager(QQmlEngine& engine, ViewParts parts, WindowActions& actions,
                          QObject* parent = nullptr);
    ~SettingsWindowManager() override;

    bool hasSettingsWindow() const override { return window_ != nullptr; }
    void showSettings(StateEnums::SettingsTab tab, bool floating) override;
    void setSettingsWindowFloating(bool floating) override;

    QQuickWindow* window() const { return window_; }

private:
    // The window's parts, each under the name its root declares, with the
    // window's actions and first size.
    QVariantMap windowProperties() const;

    QQmlEngine& engine_;
    ViewParts parts_;
    WindowActions& actions_;
    QPointer<QQuickWindow> window_;
    ShellWindows::Retired retired_;
};
