// Qt Quick Test for the kit, the settings frame and the main panel: a real
// application state on fakes is `testState`; `fixture` seeds it and offers a
// menu to open; `engineFixture` seeds and watches what the audio and AI tabs
// show; `tabsFixture` what the domain and general tabs need; `panelFixture`
// seeds it for the panel; `reader` tells what a screen reader is given.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "EngineTabsFixture.h"
#include "PanelFixture.h"
#include "ReaderFixture.h"
#include "SettingsTabsFixture.h"
#include "app/WindowController.h"
#include "ui/components/Appearance.h"
#include "ui/components/MenuEntry.h"
#include "ui/components/Theme.h"
#include "ui/shell/QuillmereQmlPlugins.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <memory>

class KitFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(MenuSource* menu READ menu CONSTANT)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY chosenChanged)

public:
    explicit KitFixture(AppState& state) : state_(state) {
        menu_ = new FunctionMenuSource(
            [this] {
                return std::vector<MenuEntry>{
                    MenuEntry{.title = QStringLiteral("第一项"), .isChecked = true, .isSeparator = false,
                              .action = [this] { choose(QStringLiteral("first")); }},
                    MenuEntry::separator(),
                    MenuEntry{.title = QStringLiteral("第二项"), .isChecked = false, .isSeparator = false,
                              .action = [this] { choose(QStringLiteral("second")); }},
                };
            },
            this);
    }
    MenuSource* menu() const { return menu_; }
    QStringList chosen() const { return chosen_; }
    Q_SIGNAL void chosenChanged();

    Q_INVOKABLE void setUserTerms(const QStringList& lines) {
        state_.domain()->assignUserTerms(lines, AppStateTestAccess::key());
    }
    Q_INVOKABLE void setActiveTab(int tab) {
        state_.windows()->selectSettingsTab(AppState::SettingsTab(tab));
    }
    Q_INVOKABLE void setDark(bool dark) {
        Appearance::instance().setOverride(dark ? Appearance::Scheme::Dark : Appearance::Scheme::Light);
    }

private:
    void choose(const QString& what) {
        chosen_ << what;
        Q_EMIT chosenChanged();
    }

    AppState& state_;
    MenuSource* menu_ = nullptr;
    QStringList chosen_;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        Theme::preferChineseFace();
        // A larger desktop font, as a desktop at 120 dpi draws its 9 pt
        // (the offscreen platform takes no QT_FONT_DPI).
        if (const int pixels = qEnvironmentVariableIntValue("QUILLMERE_TEST_FONT_PIXELS");
            pixels > 0) {
            QFont font = QGuiApplication::font();
            font.setPixelSize(pixels);
            QGuiApplication::setFont(font);
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!harness_) {
            engineTabs_ = std::make_unique<EngineTabsFixture>();
            harness_ = std::make_unique<AppHarness>();
            harness_->make([this](AppEnvironment& env) {
                env.ollamaBaseURL = engineTabs_->ollamaURL();
                env.modelMirrors = QStringList{engineTabs_->mirrorURL().toString()};
                // The login switch writes a real autostart entry, into the
                // harness's own configuration folder.
                env.loginItem = AppEnvironment::live().loginItem;
            });
            engineTabs_->attach(*harness_);
            fixture_ = std::make_unique<KitFixture>(harness_->state());
            tabsFixture_ = std::make_unique<SettingsTabsFixture>(*harness_);
            panelFixture_ = std::make_unique<PanelFixture>(*harness_);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("testState"), &harness_->state());
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), fixture_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("engineFixture"), engineTabs_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("tabsFixture"), tabsFixture_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("panelFixture"), panelFixture_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("reader"), &reader_);
    }
    void cleanupTestCase() {
        panelFixture_.reset();
        tabsFixture_.reset();
        fixture_.reset();
        harness_.reset();
        engineTabs_.reset();
    }

private:
    std::unique_ptr<EngineTabsFixture> engineTabs_;
    std::unique_ptr<AppHarness> harness_;
    std::unique_ptr<KitFixture> fixture_;
    std::unique_ptr<SettingsTabsFixture> tabsFixture_;
    std::unique_ptr<PanelFixture> panelFixture_;
    ReaderFixture reader_;
};

QUICK_TEST_MAIN_WITH_SETUP(quillmere_ui_qml, Setup)

#include "QmlTestMain.moc"
