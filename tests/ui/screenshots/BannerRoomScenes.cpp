// The banners that come together on a first run, at the desktop's usual font
// and at larger ones (as QT_FONT_DPI=120 and 144 give): the model card with
// the download's failure, the model card over a saved session (with the
// failure too), the first run's guide under the model card, and both
// permissions. The transcript keeps its heading and a few lines under them,
// and every banner's buttons show.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/OfflineModelController.h"
#include "audio/LocalASRModelManager.h"

namespace {

constexpr qreal largerFont = 15;  // 9 pt at 120 dpi
constexpr qreal largestFont = 18; // 9 pt at 144 dpi

QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute));
}

void addTerm(AppState& state) {
    state.session()->terms().append(
        {TermCard{.term = QStringLiteral("KV Cache"),
                  .expansion = QStringLiteral("Key-Value Cache"),
                  .explanation = QStringLiteral(
                      "大模型推理时缓存已算过的注意力键值，避免重复计算，以显存换速度。")}});
}

void addLines(AppState& state) {
    const char* lines[] = {"今天我们先过一下推理服务的延迟问题，主要是 KV Cache 的命中率。",
                           "上周把批大小调到 32 以后，P99 降了大约四成。",
                           "那 vLLM 和 TensorRT-LLM 的对比结果出来了吗？"};
    int minute = 0;
    for (const char* text : lines) {
        state.session()->transcript().append(
            TranscriptLine{.text = QString::fromUtf8(text),
                           .speaker = {.kind = Speaker::Kind::Peer},
                           .date = at(10, ++minute)});
    }
}

// A download from a port where nothing listens, as on a machine offline.
void failedDownload(AppState& state) {
    state.environment().modelMirrors = QStringList{QStringLiteral("http://127.0.0.1:9")};
    addLines(state);
    addTerm(state);
    state.offlineModel()->download(false);
}

void waitForTheFailure(QQuickWindow& window) {
    QQuickItem* notice = Screenshots::named(window, QStringLiteral("noticeText"));
    waitUntil(
        [&] {
            notice = Screenshots::named(window, QStringLiteral("noticeText"));
            return notice != nullptr && notice->isVisible();
        },
        15000);
}

void savedSessionOverTheModelCard(AppState& state) {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = at(9, 0);
    session.title = QStringLiteral("周会：推理服务延迟复盘与下季度容量规划");
    session.source = QStringLiteral("系统音频");
    session.lines = {
        {.text = QStringLiteral("先看上周的延迟曲线，长上下文请求的 P99 仍然偏高。"),
         .date = at(9, 1)},
        {.text = QStringLiteral("容量还要再加两台机器，下周给出采购清单。"), .date = at(9, 2)},
        {.text = QStringLiteral("批大小先固定在 32。"), .date = at(9, 3)}};
    session.terms = {SavedSession::Term{
        .term = QStringLiteral("P99"),
        .expansion = {},
        .explanation = QStringLiteral("99% 的请求都不超过的延迟，用来衡量长尾表现。")}};
    state.openHistorySession(session);
}

// With the model on the machine: the two permissions alone.
void bothPermissions(AppState& state) {
    state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    state.session()->assignPhase(AppState::Phase::NeedsPermission, AppStateTestAccess::key());
    state.session()->assignNeedsMicPermission(true, AppStateTestAccess::key());
}

std::vector<Screenshots::Scene> atEverySize(const Screenshots::Scene& scene) {
    Screenshots::Scene larger = scene;
    larger.name += QStringLiteral("-larger-font");
    larger.desktopFontPixels = largerFont;
    Screenshots::Scene largest = scene;
    largest.name += QStringLiteral("-largest-font");
    largest.desktopFontPixels = largestFont;
    return {scene, larger, largest};
}

std::vector<Screenshots::Scene> scenes() {
    std::vector<Screenshots::Scene> all;
    for (const Screenshots::Scene& scene : {
             Screenshots::Scene{.name = QStringLiteral("banners-model-download-failed"),
            .window = Screenshots::Window::Popup,
            .seed = failedDownload,
            .prepare = waitForTheFailure},
             // The failure's technical text, opened under "详情".
             Screenshots::Scene{.name = QStringLiteral("banners-model-download-failed-detail"),
             .window = Screenshots::Window::Popup,
             .seed = failedDownload,
             .prepare =
                                    [](QQuickWindow& window) {
                                        waitForTheFailure(window);
                                        if (QQuickItem* toggle = Screenshots::named(
                                                window, QStringLiteral("noticeDetailToggle"))) {
                                            toggle->setProperty("checked", true);
                                        }
                                    }},
             // The session opened from the history while the popup shows.
             Screenshots::Scene{.name = QStringLiteral("banners-model-history-review"),
             .window = Screenshots::Window::Popup,
             .afterShown = savedSessionOverTheModelCard},
             Screenshots::Scene{.name = QStringLiteral("banners-model-failed-history-review"),
             .window = Screenshots::Window::Popup,
             .seed = failedDownload,
             .prepare = waitForTheFailure,
             .afterShown = savedSessionOverTheModelCard},
             Screenshots::Scene{.name = QStringLiteral("banners-first-run"),
             .window = Screenshots::Window::Popup},
             Screenshots::Scene{.name = QStringLiteral("banners-permissions"),
             .window = Screenshots::Window::Popup,
             .seed = bothPermissions},
         }) {
        for (Screenshots::Scene& sized : atEverySize(scene)) {
            all.push_back(std::move(sized));
        }
    }
    return all;
}

const bool added = Screenshots::add(scenes());

} // namespace
