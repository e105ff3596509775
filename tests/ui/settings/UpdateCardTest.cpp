/*
 * Checks the update card at two levels: the text functions that turn an update state into a badge,
 * sentence, buttons and link markup, and the card itself, bound to the update controller of an
 * application state made by the harness. The card tests bind the card first and then force a state
 * through AppStateTestAccess, so no service or download is needed to reach it. Addresses the card
 * opens are recorded by the harness's desktop. The harness is declared before the card, so the
 * card is destroyed first, while the state it was bound to still exists.
 */
#include "ui/settings/UpdateCard.h"
#include "app/AppVersion.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/UpdateController.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"
#include "ui/settings/UpdateCardText.h"
#include "update/AppReleaseManifest.h"

#include <gtest/gtest.h>

namespace {

// The expected texts below spell out v1.4.0-beta.2, so a new version here means changing them too.
// The two addresses differ so that a test can tell which of them was opened.
AppReleaseManifest manifest(const QString& notes = QStringLiteral("修复若干问题")) {
    return {.version = *SemanticVersion::parse(QStringLiteral("1.4.0-beta.2")),
            .downloadURL = QUrl(QStringLiteral("https://updates.example/quillmere.dmg")),
            .fullDownloadURL = QUrl(QStringLiteral("https://updates.example/full.dmg")),
            .releaseNotes = notes,
            .expectedSHA256 = std::nullopt};
}

struct StateCase {
    const char* name;
    UpdateUIState state;
    QString badge;
    QString sentence;
    bool hasActions;
    // Compared only when hasActions is true; in the other cases Row::Offer just fills the field.
    UpdateCardText::ActionRow row;
    QString checkLabel;
    bool checkEnabled;
};

// A machine and build that can do everything: a service to ask, and the
// installer's tools (stand-ins that exist) to install with.
AppState& makeCapable(AppHarness& harness) {
    // The environment is changed before the state is built from it. The last test calls make()
    // without this step to get a state that can neither ask nor install.
    return harness.make([](AppEnvironment& env) {
        env.updateServiceBaseURL = QUrl(QStringLiteral("https://updates.example"));
        env.installerTools.hdiutil = env.installerTools.ditto = env.installerTools.codesign =
            QStringLiteral("/bin/true");
    });
}

class UpdateCardStates : public testing::TestWithParam<StateCase> {};

TEST_P(UpdateCardStates, ShowTheStateInTheBadgeSentenceRowAndCheckButton) {
    const StateCase& c = GetParam();
    AppHarness harness;
    AppState& state = makeCapable(harness);
    UpdateCard card;
    card.setUpdate(state.update());
    card.setDesktop(state.desktop());
    // Set after the card was bound, so the card has to follow the change and not merely read the
    // state once.
    AppStateTestAccess::setUpdateState(state, c.state);

    EXPECT_EQ(card.currentVersion(), QStringLiteral("当前版本 v") + AppVersion::current());
    EXPECT_EQ(card.badgeText(), c.badge);
    EXPECT_EQ(card.sentence(), c.sentence);
    // This and checkSpins() follow from the kind alone, so the table has no column for them, and
    // each row also proves that the other states neither fail nor spin.
    EXPECT_EQ(card.failed(), c.state.kind == UpdateUIState::Kind::Failed);
    EXPECT_EQ(card.hasActions(), c.hasActions);
    if (c.hasActions) {
        EXPECT_EQ(card.actionRow(), int(c.row));
        EXPECT_EQ(card.notesHeading(), QStringLiteral("v1.4.0-beta.2 更新说明"));
    }
    EXPECT_EQ(card.checkLabel(), c.checkLabel);
    EXPECT_EQ(card.checkSpins(), c.state.kind == UpdateUIState::Kind::Checking);
    EXPECT_EQ(card.checkEnabled(), c.checkEnabled);
}

using Row = UpdateCardText::ActionRow;
// The label stays the same in every state but Checking, even while a download or an installation
// has the button disabled.
const QString check = QStringLiteral("检查更新");

// The two times show the format: 9:05:59 reads 09:05, padded and with its seconds cut off instead
// of rounded, and 22:40 is on the 24-hour clock. A failure shows its message unchanged and has no
// badge. The check button is disabled in the three states where work is under way: checking,
// downloading and installing.
INSTANTIATE_TEST_SUITE_P(
    EveryState, UpdateCardStates,
    testing::Values(
        StateCase{"Idle", UpdateUIState::idle(), {},
                  QStringLiteral("点击右侧「检查更新」获取最新功能与 Linux 兼容性改进。"), false, Row::Offer, check, true},
        StateCase{"Checking", UpdateUIState::checking(), {}, QStringLiteral("正在连接官方版本服务检查最新版本…"), false,
                  Row::Offer, QStringLiteral("正在检查…"), false},
        StateCase{"UpToDateInTheMorning", UpdateUIState::upToDate(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 59))),
                  QStringLiteral("已是最新"), QStringLiteral("您当前使用的已是最新版本（上次检查：09:05）。"), false,
                  Row::Offer, check, true},
        StateCase{"UpToDateAtNight", UpdateUIState::upToDate(QDateTime(QDate(2026, 5, 1), QTime(22, 40))),
                  QStringLiteral("已是最新"), QStringLiteral("您当前使用的已是最新版本（上次检查：22:40）。"), false,
                  Row::Offer, check, true},
        StateCase{"Available", UpdateUIState::available(manifest()), QStringLiteral("新版本 v1.4.0-beta.2"),
                  QStringLiteral("检测到新版本 Quillmere v1.4.0-beta.2，点击下方按钮即可自动下载、替换安装并重启，无需手动操作。"),
                  true, Row::Offer, check, true},
        StateCase{"Downloading", UpdateUIState::downloading(manifest(), 0.02), QStringLiteral("新版本 v1.4.0-beta.2"),
                  QStringLiteral("正在下载 Quillmere v1.4.0-beta.2 更新包（2%）…"), true, Row::Downloading, check, false},
        StateCase{"VerifyingAndInstalling", UpdateUIState::verifyingAndInstalling(manifest()),
                  QStringLiteral("新版本 v1.4.0-beta.2"),
                  QStringLiteral("正在静默解包并校验 v1.4.0-beta.2 代码签名，即将自动替换安装并重启 Quillmere…"), true,
                  Row::Installing, check, false},
        StateCase{"ReadyToInstall", UpdateUIState::readyToInstall(manifest(), QStringLiteral("/tmp/q.dmg")),
                  QStringLiteral("新版本 v1.4.0-beta.2"),
                  QStringLiteral("v1.4.0-beta.2 更新包已下载并校验就绪，点击即可自动替换安装并重启。"), true, Row::Install,
                  check, true},
        StateCase{"Failed", UpdateUIState::failed(QStringLiteral("更新包校验失败：摘要不符")), {},
                  QStringLiteral("更新包校验失败：摘要不符"), false, Row::Offer, check, true}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(UpdateCardText, DownloadPercentRoundsHalvesUp) {
    // 0.985 is 98.5 percent and gives 99, and 0.125 is 12.5 and gives 13, where rounding halves to
    // the even number would give 12. 0.994 stays at 99, but 0.995 already reads 100 before the
    // download is complete.
    const struct {
        double progress;
        int percent;
    } cases[] = {{0.02, 2}, {0.994, 99}, {0.985, 99}, {0.995, 100}, {1.0, 100}, {0.5, 50}, {0.125, 13}};
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCardText::downloadPercent(c.progress), c.percent) << c.progress;
        // In the expected text "%1" is the placeholder and the "%" after it is the literal percent
        // sign.
        EXPECT_EQ(UpdateCardText::statusSentence(UpdateUIState::downloading(manifest(), c.progress)),
                  QStringLiteral("正在下载 Quillmere v1.4.0-beta.2 更新包（%1%）…").arg(c.percent));
    }
}

TEST(UpdateCardText, TheNotesBoxNeedsNotesOfAnyKind) {
    // Two spaces count as notes: only an empty text hides the box, and nothing is trimmed first.
    EXPECT_TRUE(UpdateCardText::showsNotes(UpdateUIState::available(manifest(QStringLiteral("  ")))));
    EXPECT_FALSE(UpdateCardText::showsNotes(UpdateUIState::available(manifest(QString()))));
}

TEST(UpdateCardText, NotesShowTheirTextAsWrittenWithTheirWebAddressesAsLinks) {
    // The notes become rich text, so everything outside a link is escaped and tags appear as typed
    // characters. An address ends before a quotation mark, and a closing "。" or ")." stays outside
    // the link. An "&" inside an address is kept as it is in the href but written as "&amp;" in
    // the visible text. Only http and https addresses turn into links; the ftp and javascript ones
    // remain plain text.
    const struct {
        const char* notes;
        const char* markup;
    } cases[] = {
        {"修复若干问题", "修复若干问题"},
        {"第一行\n第二行", "第一行<br>第二行"},
        {"<img src=\"https://beacon.example/p.gif\"> & <b>粗</b>",
         "&lt;img src=&quot;<a "
         "href=\"https://beacon.example/p.gif\">https://beacon.example/p.gif</a>&quot;&gt; "
         "&amp; &lt;b&gt;粗&lt;/b&gt;"},
        {"详见 https://updates.example/notes?a=1&b=2。",
         "详见 <a "
         "href=\"https://updates.example/notes?a=1&b=2\">https://updates.example/"
         "notes?a=1&amp;b=2</a>。"},
        {"(http://a.example/x).", "(<a href=\"http://a.example/x\">http://a.example/x</a>)."},
        {"ftp://files.example/x javascript:alert(1)", "ftp://files.example/x javascript:alert(1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCardText::notesMarkup(QString::fromUtf8(c.notes)),
                  QString::fromUtf8(c.markup))
            << c.notes;
    }
}

TEST(UpdateCardText, OnlyWebAddressesAreOpened) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"https://updates.example/q.dmg", true},
        {"http://updates.example/q.dmg", true},
        {"HTTPS://updates.example/q.dmg", true},
        {"file:///home/user/.bashrc", false},
        {"javascript:alert(1)", false},
        {"ftp://updates.example/q.dmg", false},
        {"smb://share/q.dmg", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCardText::isWebAddress(QUrl(QString::fromLatin1(c.url))), c.web) << c.url;
    }
}

TEST(UpdateCard, TheDownloadPageIsTheDownloadAddressAndOnlyAWebOne) {
    AppHarness harness;
    AppState& state = makeCapable(harness);
    UpdateCard card;
    card.setUpdate(state.update());
    card.setDesktop(state.desktop());
    // This state holds a local package path besides the manifest's two addresses; the page opened
    // must be downloadURL, not the path or fullDownloadURL.
    AppStateTestAccess::setUpdateState(state, UpdateUIState::readyToInstall(manifest(), QStringLiteral("/tmp/q.dmg")));
    EXPECT_TRUE(card.canOpenDownloadPage());
    card.openDownloadPage();
    // Stops the test when nothing was opened, since front() on an empty container is undefined.
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
    EXPECT_EQ(harness.desktop->opened.front(), QUrl(QStringLiteral("https://updates.example/quillmere.dmg")));

    AppReleaseManifest local = manifest();
    local.downloadURL = QUrl(QStringLiteral("file:///usr/bin/xterm"));
    AppStateTestAccess::setUpdateState(state, UpdateUIState::available(local));
    EXPECT_FALSE(card.canOpenDownloadPage());
    // Called although canOpenDownloadPage() is false: the method has to refuse by itself and not
    // rely on a hidden button. The count stays at the one page opened before.
    card.openDownloadPage();
    EXPECT_EQ(harness.desktop->opened.size(), 1u);
}

TEST(UpdateCard, CancellingADownloadGoesBackToTheOffer) {
    AppHarness harness;
    AppState& state = makeCapable(harness);
    UpdateCard card;
    card.setUpdate(state.update());
    card.setDesktop(state.desktop());
    int changes = 0;
    // Connected after the card was bound, so signals from the binding are not counted and the one
    // change expected below comes from the new state.
    QObject::connect(&card, &UpdateCard::changed, [&] { ++changes; });
    AppStateTestAccess::setUpdateState(state, UpdateUIState::downloading(manifest(), 0.4));
    EXPECT_EQ(changes, 1);
    card.cancelDownload();
    // The comparison covers the manifest as well: the offer that comes back must be the one whose
    // download was cancelled, so it can be started again.
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(manifest()));
    EXPECT_EQ(card.actionRow(), int(Row::Offer));
}

// Which buttons each state offers, where the machine can install and where
// it cannot (Linux: the disk-image tools are missing, so staging could only
// fail after the whole download).
TEST(UpdateCardText, TheInstallButtonsExistOnlyWhereInstallingCan) {
    using B = UpdateCardText::Button;
    const auto m = manifest();
    const struct {
        const char* name;
        UpdateUIState state;
        // Vectors compare in order, so the lists also fix the sequence of the buttons, with the
        // install action ahead of the download page.
        std::vector<B> capable;
        std::vector<B> incapable;
    } cases[] = {
        {"idle", UpdateUIState::idle(), {}, {}},
        {"checking", UpdateUIState::checking(), {}, {}},
        {"up to date", UpdateUIState::upToDate(QDateTime(QDate(2026, 5, 1), QTime(9, 5))), {}, {}},
        {"failed", UpdateUIState::failed(QStringLiteral("x")), {}, {}},
        {"available",
         UpdateUIState::available(m),
         {B::UpdateNow, B::DownloadPage},
         {B::DownloadPage}},
        {"ready",
         UpdateUIState::readyToInstall(m, QStringLiteral("/tmp/q.dmg")),
         {B::InstallNow, B::DownloadPage},
         {B::DownloadPage}},
        {"downloading",
         UpdateUIState::downloading(m, 0.3),
         {B::CancelDownload},
         {B::CancelDownload}},
        {"installing", UpdateUIState::verifyingAndInstalling(m), {}, {}},
    };
    for (const auto& c : cases) {
        // The same state is asked twice, with only canInstall changed. Without it the update and
        // install buttons go and the download page stays, while a running download can be
        // cancelled either way.
        EXPECT_EQ(UpdateCardText::buttons(c.state, {.canInstall = true}), c.capable) << c.name;
        EXPECT_EQ(UpdateCardText::buttons(c.state, {.canInstall = false}), c.incapable) << c.name;
    }
    EXPECT_EQ(UpdateCardText::buttonTitle(B::UpdateNow), QStringLiteral("一键更新并自动重启"));
    EXPECT_EQ(UpdateCardText::buttonTitle(B::DownloadPage), QStringLiteral("浏览器下载安装包"));
    // Nothing promises an install that cannot happen.
    EXPECT_EQ(
        UpdateCardText::statusSentence(UpdateUIState::available(m), {.canInstall = false}),
        QStringLiteral("检测到新版本 Quillmere "
                       "v1.4.0-beta.2，本平台不支持自动安装，请在浏览器中下载安装包后手动更新。"));
}

// The program as it is on this machine: no installer tools, and (in a build
// with the placeholder address) no service. The card says there is none and
// checks nothing; an announced version offers only its download page.
TEST(UpdateCard, OnLinuxItOffersTheDownloadPageAndSaysWhenThereIsNoService) {
    AppHarness harness;
    // Stored before the state is made, so the state never starts with another address, whatever
    // the build has as its default.
    Preferences::setValue(QStringLiteral("qmServiceBaseURL"),
                          QStringLiteral("https://quillmere.invalid"));
    AppState& state = harness.make();
    // These two are preconditions: if this machine could install, or a service were configured,
    // the expectations below would not apply, so the test stops here.
    ASSERT_FALSE(state.update()->canInstallUpdates());
    ASSERT_FALSE(state.update()->isUpdateServiceConfigured());
    UpdateCard card;
    card.setUpdate(state.update());
    card.setDesktop(state.desktop());

    EXPECT_EQ(card.sentence(),
              QStringLiteral("未配置更新服务：此版本没有设置在线更新地址，无法检查新版本。"));
    EXPECT_FALSE(card.checkEnabled());
    // The button is disabled, but the call is made directly: without a service it must leave the
    // state idle and not pass through checking or end as failed.
    card.check();
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::idle());

    // No check could have found this version here, so the state is forced to show how an announced
    // one is offered.
    AppStateTestAccess::setUpdateState(state, UpdateUIState::available(manifest()));
    EXPECT_FALSE(card.showsInstall());
    EXPECT_TRUE(card.showsDownloadPage());
    // With no install button beside it, the download page becomes the leading action.
    EXPECT_TRUE(card.downloadPageLeads());
    // Again called past the hidden button: it must not begin a download that could not be
    // installed, so the state stays Available.
    card.updateNow();
    EXPECT_EQ(state.update()->updateState().kind, UpdateUIState::Kind::Available);
    card.openDownloadPage();
    // The download page still works without a service or installer tools, because it needs only
    // the manifest's address and the desktop.
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
}

} // namespace
