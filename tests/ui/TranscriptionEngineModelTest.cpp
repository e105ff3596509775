// The audio tab's engine card: the offline model's panel, on a state built
// on fakes.
#include "ui/settings/TranscriptionEngineModel.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

using Panel = TranscriptionEngineModel::ModelPanel;

// What the engine card hands its model: the parts of the state it shows.
void handParts(TranscriptionEngineModel& model, AppState& state) {
    model.setBackends(state.backends());
    model.setConnectionTests(state.connectionTests());
    model.setOfflineModel(state.offlineModel());
    model.setSession(state.session());
    model.setWindows(state.windows());
}

TEST(EngineCardRules, TheOfflinePanelFollowsTheDownloadAndTheModelFlags) {
    struct Case {
        const char* name;
        bool downloading, installed, bundled, userDownloaded;
        Panel panel;
        QString badge;
        bool bundledTitle;
        bool cleanUp;
    };
    const QString ready = QStringLiteral("已就绪 · 隐私离线");
    const QString needed = QStringLiteral("需首次下载 228 MB");
    // clang-format off
    const Case cases[] = {
        {"nothing anywhere", false, false, false, false, Panel::Missing, needed, false, false},
        {"only downloaded", false, true, false, true, Panel::Ready, ready, false, true},
        {"only shipped", false, true, true, false, Panel::Ready, ready, true, false},
        {"shipped and downloaded", false, true, true, true, Panel::Ready, ready, true, false},
        // A running download wins whatever the flags already say.
        {"downloading", true, false, false, false, Panel::Downloading, needed, false, false},
        {"downloading over a model", true, true, false, true, Panel::Downloading, ready, false, true},
    };
    // clang-format on
    AppHarness harness;
    AppState& state = harness.make();
    TranscriptionEngineModel model;
    handParts(model, state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateTestAccess::setModelDownload(state, c.downloading);
        AppStateTestAccess::setModelInstalled(state, c.installed);
        AppStateTestAccess::setModelBundled(state, c.bundled);
        AppStateTestAccess::setModelUserDownloaded(state, c.userDownloaded);
        EXPECT_EQ(model.modelPanel(), c.panel);
        EXPECT_EQ(model.engineCards().first().toMap().value(QStringLiteral("badge")).toString(),
                  c.badge);
        EXPECT_EQ(model.readyTitle(),
                  c.bundledTitle
                      ? QStringLiteral("本地离线语音引擎（安装包内置 · 228 MB）已就绪")
                      : QStringLiteral("本地离线语音引擎（已下载至本机 · 228 MB）已就绪"));
        EXPECT_EQ(model.showsCleanUp(), c.cleanUp);
    }
}

TEST(EngineCardRules, ADownloadWithoutStatusOrProgressShowsTheFallbacks) {
    AppHarness harness;
    AppState& state = harness.make();
    TranscriptionEngineModel model;
    handParts(model, state);
    AppStateTestAccess::setModelDownload(state, true);
    EXPECT_EQ(model.downloadStatusText(), QStringLiteral("正在高速下载本地离线语音引擎…"));
    EXPECT_DOUBLE_EQ(model.downloadProgress(), 0.02);
    AppStateTestAccess::setModelDownload(state, true, QStringLiteral("下载中 40%"), 0.4);
    EXPECT_EQ(model.downloadStatusText(), QStringLiteral("下载中 40%"));
    EXPECT_DOUBLE_EQ(model.downloadProgress(), 0.4);
}

// The task handle has no change signal: a download that sets its status
// before its handle still switches the panel once the operation is done.
TEST(EngineCardRules, ThePanelNoticesADownloadWhoseHandleComesAfterItsStatus) {
    AppHarness harness;
    AppState& state = harness.make();
    TranscriptionEngineModel model;
    handParts(model, state);
    QSignalSpy changes(&model, &TranscriptionEngineModel::changed);
    std::vector<Panel> seen;
    QObject::connect(&model, &TranscriptionEngineModel::changed,
                     [&] { seen.push_back(model.modelPanel()); });

    AppStateTestAccess::setModelDownload(state, true,
                                         QStringLiteral("正在准备下载离线语音引擎（228 MB）…"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Panel::Downloading);

    AppStateTestAccess::setModelDownload(state, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.back(), Panel::Missing);
}

// A failed download shows as its own panel while the model is missing, and
// says why; a model in place shows ready whatever the last download did.
TEST(EngineCardRules, AFailedDownloadHasAPanelWithItsReason) {
    EXPECT_EQ(TranscriptionEngineModel::modelPanelFor(false, false, true), Panel::Failed);
    EXPECT_EQ(TranscriptionEngineModel::modelPanelFor(false, true, true), Panel::Ready);
    EXPECT_EQ(TranscriptionEngineModel::modelPanelFor(true, false, true), Panel::Downloading);

    AppHarness harness;
    AppState& state = harness.make();
    TranscriptionEngineModel model;
    handParts(model, state);
    const QString reason = QStringLiteral(
        "离线语音模型下载失败（连接超时：x）。请检查网络连接，或临时在设置中切换为远程语音接口。");
    AppStateTestAccess::setModelDownloadError(state, reason);
    EXPECT_EQ(model.modelPanel(), Panel::Failed);
    EXPECT_EQ(model.failureText(), reason);
}

} // namespace
