// The tray icon's menu as it opens: its update check greyed out exactly where
// the panel's more menu greys its own, however the updater stands.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "data/Preferences.h"
#include "data/ServiceBaseURL.h"
#include "ui/panel/PanelMenus.h"
#include "ui/shell/TrayIcon.h"
#include "ui/shell/WindowActions.h"
#include "update/AppReleaseManifest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

// Builds the little of a manifest that the update states need. The parsed version is dereferenced
// at once, so pass a well formed one such as "2.3.0". The .invalid domain is reserved and never
// resolves, so the download address leads nowhere.
AppReleaseManifest release(const char* version) {
    AppReleaseManifest manifest;
    manifest.version = *SemanticVersion::parse(QString::fromLatin1(version));
    manifest.downloadURL = QUrl(QStringLiteral("https://example.invalid/Quillmere.dmg"));
    return manifest;
}

// Matches the visible title exactly and returns the menu's own action, or null if there is none,
// which the caller has to check.
QAction* row(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// With an idle updater the entry depends on a usable address, and a running check disables it. A
// running download or a waiting version leaves it enabled, the latter even without an address.
TEST(TrayMenu, TheUpdateCheckIsGreyedOutWhereTheMoreMenusIs) {
    AppHarness harness;
    AppState& state = harness.make();
    WindowActions actions(state.viewParts(), {});
    TrayIcon tray(*state.session(), actions, {});
    QAction* check = row(*tray.menu(), QStringLiteral("检查更新…"));
    ASSERT_NE(check, nullptr);
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    const struct {
        const char* what;
        const char* address; // nullptr: none set
        UpdateUIState update;
        bool enabled;
    } cases[] = {
        {"no update address", nullptr, UpdateUIState::idle(), false},
        {"a placeholder address", "https://quillmere.invalid", UpdateUIState::idle(), false},
        {"an address", "https://svc.example.com/", UpdateUIState::idle(), true},
        {"a check running", "https://svc.example.com/", UpdateUIState::checking(), false},
        {"a download running", "https://svc.example.com/",
         UpdateUIState::downloading(release("2.3.0"), 0.4), true},
        {"a version waiting, no address", nullptr, UpdateUIState::available(release("2.3.0")), true},
    };
    for (const auto& c : cases) {
        if (c.address != nullptr) {
            Preferences::setValue(key, QString::fromLatin1(c.address));
        } else {
            // Needed because cases share the preference: the last one would otherwise inherit the
            // address of the one before.
            Preferences::remove(key);
        }
        // Must come before aboutToShow, since the tray menu brings its entry up to date when that
        // signal arrives.
        AppStateTestAccess::setUpdateState(state, c.update);
        // Read as the menu opens.
        Q_EMIT tray.menu()->aboutToShow();
        const auto more = PanelMenus::more(
            PanelMenus::moreFactsOf(*state.windows(), *state.login(), *state.update()));
        // The entry can be known by its command or by its title, which starts differently once a
        // new version has been found. Accepting either finds it in every case of the table.
        const auto entry = std::find_if(more.begin(), more.end(), [](const PanelMenus::Entry& e) {
            return e.command.kind == PanelCommand::Kind::CheckForUpdates ||
                   e.title.startsWith(QStringLiteral("发现新版本"));
        });
        ASSERT_NE(entry, more.end()) << c.what;
        EXPECT_EQ(entry->isEnabled, c.enabled) << c.what;
        EXPECT_EQ(check->isEnabled(), c.enabled) << c.what;
    }
    // Leaves no address behind from the last case that set one.
    Preferences::remove(key);
}

} // namespace
