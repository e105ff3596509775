// The transcript, its editor and hover tiles, the term cards and the history
// browser: a running session with its live line, an open editor, a pointer
// resting on a row's pencil, a tall term pane, and the history popover with
// a search and a rename under way.
#include "AppFakes.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/HistoryController.h"
#include "app/LiveIntake.h"
#include "audio/LocalASRModelManager.h"
#include "data/SessionStore.h"
#include "ui/panel/PanelController.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>

namespace {

using Phase = AppState::Phase;

// The date is fixed and only the time varies, so the dates seeded here are the same on each run.
// The history's sessions count their days back from it. The value is in local time.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute));
}

// The common ground of this file's scenes, used bare as the seed of the loading and empty history
// scenes. It must therefore add no lines, terms or saved sessions: anything put here would show up
// in pictures meant to be empty.
void prepareState(AppState& state) {
    // The panel refreshes the model flags whenever it shows.
    state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk-scene"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
}

void addLines(AppState& state) {
    // Rows run in time order from 10:01 to 10:05. The third is the one with an original text and
    // the last the one with a pending correction. The editor scene picks its line by index 2, so a
    // row inserted above the third moves that scene to another line.
    const struct {
        int minute;
        const char* speaker;
        const char* text;
        const char* original;
        bool pending;
    } lines[] = {
        {1, "对方", "今天我们先过一下推理服务的延迟问题，主要是 KV Cache 的命中率。", nullptr, false},
        {2, "我", "上周把批大小调到 32 以后，P99 降了大约四成。", nullptr, false},
        {3, "对方", "那 vLLM 和 TensorRT-LLM 的对比结果出来了吗？", "那 VLM 和特搜 RT LLM 的对比结果出来了吗？", false},
        {4, "我",
         "出来了，长上下文下 vLLM 的吞吐更稳定，短请求两者差不多；另外 LiteLLM 网关那边的重试策略也要一起看，"
         "不然尾延迟会被放大。",
         nullptr, false},
        {5, "对方", "好，那下周把容量规划也带上", nullptr, true},
    };
    // A null original becomes an absent value, not an empty string, so a line that was never
    // corrected carries no original text. Row 3 is the one that gets both: its text and the
    // wording it had before.
    for (const auto& line : lines) {
        state.session()->transcript().append(TranscriptLine{
            .text = QString::fromUtf8(line.text),
            .speaker = Speaker::fromText(QString::fromUtf8(line.speaker)),
            .pendingCorrection = line.pending,
            .date = at(10, line.minute),
            .originalText =
                line.original ? std::optional(QString::fromUtf8(line.original)) : std::nullopt});
    }
}

// The four cards differ in what they leave out: P99 has no expansion, TensorRT-LLM a long one that
// has to fit or wrap, and the expansion of vLLM differs from its term in case alone. Two of them,
// KV Cache and vLLM, are also in the user's own list; the other two are not.
void addTerms(AppState& state) {
    state.domain()->assignUserTerms({QStringLiteral("KV Cache <= kv 开始"), QStringLiteral("vLLM")},
                                    AppStateTestAccess::key());
    state.session()->terms().append({
        TermCard{.term = QStringLiteral("KV Cache"),
                 .expansion = QStringLiteral("Key-Value Cache"),
                 .explanation = QStringLiteral("大模型推理时缓存已算过的注意力键值，避免重复计算，以显存换速度。")},
        TermCard{.term = QStringLiteral("P99"),
                 .explanation = QStringLiteral("99% 的请求都不超过的延迟，用来衡量长尾表现。")},
        TermCard{.term = QStringLiteral("TensorRT-LLM"),
                 .expansion = QStringLiteral("NVIDIA TensorRT for Large Language Models, an inference library"),
                 .explanation = QStringLiteral("英伟达的大模型推理加速库，把模型编译成针对 GPU 优化的引擎。")},
        TermCard{.term = QStringLiteral("vLLM"),
                 .expansion = QStringLiteral("vllm"),
                 .explanation = QStringLiteral("开源的大模型推理服务框架，以分页注意力管理显存。")},
    });
}

// The full running session that most transcript scenes start from. Scenes that want no live line
// call this first and then assign an empty interim text, so the interim text has to be cleared
// after this call, not before it.
void running(AppState& state) {
    prepareState(state);
    state.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    addLines(state);
    addTerms(state);
    state.live()->assignInterimText(QStringLiteral("下一步我们看一下显存占用和"),
                                    AppStateTestAccess::key());
}

// Walks the visual tree depth first, testing an item before its children, and stops at the first
// match. Visibility is not looked at, so a hidden item can be the answer. A null root gives null,
// as does a tree without a match.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
    if (root == nullptr) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, match)) {
            return found;
        }
    }
    return nullptr;
}

// Unqualified calls in this file reach this function, not the one of the same name in Screenshots.
// Null means that no such item exists at the moment, which the waits below use as their sign that
// rows are not there yet.
QQuickItem* named(QQuickWindow& window, const QString& name) {
    return findItem(window.contentItem(), [&](QQuickItem* item) { return item->objectName() == name; });
}

// Knows the panel by a property it declares, not by an object name. If that property were renamed
// this would return null, and the scenes that use it would quietly skip their set-up and picture
// the window as it stood.
QQuickItem* panelOf(QQuickWindow& window) {
    return findItem(window.contentItem(),
                    [](QQuickItem* item) { return item->metaObject()->indexOfProperty("termsHeight") >= 0; });
}

void send(QQuickWindow& window, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    // The held buttons are those down after the event, as Qt reports them: a press includes its
    // own button, while a release and a plain move hold none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack and the window has
    // handled a press by the time the release is sent.
    QGuiApplication::sendEvent(&window, &event);
}

// Presses and releases at the middle of the item. A null item is passed over, so callers may hand
// in the result of a lookup unchecked; the scene is then pictured without the click.
void click(QQuickWindow& window, QQuickItem* item) {
    if (item == nullptr) {
        return;
    }
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    send(window, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// The row of the transcript's `line`th visible row pointer, top to bottom.
QQuickItem* rowPointer(QQuickWindow& window, int line) {
    // Gathers all visible pointers first and sorts them afterwards, because the order of child
    // items says nothing certain about where they stand on screen.
    QList<QQuickItem*> pointers;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("rowPointer") && item->isVisible() && item->parentItem()->isVisible()) {
            pointers << item;
        }
        for (QQuickItem* child : item->childItems()) {
            collect(child);
        }
    };
    collect(window.contentItem());
    // Compares heights in scene coordinates: an item's own y is relative to its parent, so
    // pointers in different rows could all report the same value.
    std::sort(pointers.begin(), pointers.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    // The index counts from zero among visible rows, not transcript lines: 2 is the third row on
    // view. Past the end the answer is null, and callers then send no event.
    return line < pointers.size() ? pointers[line] : nullptr;
}

void saveHistory() {
    // The day is a distance back from the fixed date, so 12 lands on 2 March 2026. One session has
    // no title, and two titles contain 周会, which is what the search scene looks for.
    const struct {
        const char* title;
        const char* firstLine;
        int day;
        int lines;
        int terms;
        const char* source;
    } sessions[] = {
        {"周会：推理服务延迟复盘", "先看上周的延迟曲线。", 0, 128, 9, "系统音频"},
        {nullptr, "关于 Kafka 分区再平衡和消费者组的讨论，以及线上事故的复盘", 1, 46, 5, "系统音频 + USB 麦克风"},
        {"产品评审（第二轮）", "下一版的交互稿。", 3, 12, 3, "USB 麦克风"},
        {"周会：容量规划", "容量还要再加两台机器。", 7, 88, 6, "系统音频"},
        {"客户访谈 · 金融行业", "我们现在的风控模型每天跑一次。", 12, 64, 11, "系统音频"},
    };
    for (const auto& fields : sessions) {
        SavedSession session;
        session.id = QUuid::createUuid();
        session.date = at(15, 30).addDays(-fields.day);
        if (fields.title != nullptr) {
            session.title = QString::fromUtf8(fields.title);
        }
        session.source = QString::fromUtf8(fields.source);
        // Builds as many lines as the table asks for, 20 seconds apart; only the first has words
        // of its own. With 128 lines the last is 127 × 20 = 2540 seconds in, at 16:12:20.
        for (int i = 0; i < fields.lines; ++i) {
            session.lines.append({.text = i == 0 ? QString::fromUtf8(fields.firstLine) : QStringLiteral("……"),
                                  .date = session.date.addSecs(i * 20)});
        }
        for (int i = 0; i < fields.terms; ++i) {
            session.terms.append({.term = QStringLiteral("术语%1").arg(i + 1), .expansion = {}, .explanation = {}});
        }
        SessionStore::save(session);
    }
}

// The sessions go to the store and not into the history's model, so a scene shows them only after
// a read: the one the toolbar starts, or the reload in showWhileLoading.
void withHistory(AppState& state) {
    prepareState(state);
    saveHistory();
}

// Waits for a row's menu button as the sign that the rows are built. The result is not checked, so
// after the time limit the scene goes on without them. With an empty history the button never
// comes, which is why the empty scene clicks the toolbar directly.
void openHistory(QQuickWindow& window) {
    click(window, named(window, QStringLiteral("historyButton")));
    // The toolbar reloads the history as it opens the popover.
    waitUntil([&] { return named(window, QStringLiteral("sessionMenuButton")) != nullptr; }, 2000);
}

// The browser as it shows while the start-up read of the history still
// runs: the list holds what was seeded, and says it is not whole yet. Shown
// without the toolbar's own read, which would end that.
void showWhileLoading(QQuickWindow& window) {
    QQuickItem* panel = panelOf(window);
    // A missing property or one of another type converts to a null pointer, so the single check
    // below covers a missing panel, controller and history alike.
    auto* controller = panel ? panel->property("controller").value<PanelController*>() : nullptr;
    HistoryController* history = controller ? controller->history() : nullptr;
    if (history == nullptr) {
        return;
    }
    // The real read has to be over before the loading flag is set by hand; one still running could
    // finish later and clear the flag before the picture is taken.
    const QFuture<void> read = history->reload();
    waitUntil([&] { return read.isFinished(); }, 5000);
    history->model()->setLoading(true);
    panel->setProperty("showHistory", true);
    // The condition never holds, so this is a plain pause up to the limit, giving the popover time
    // to open.
    waitUntil([] { return false; }, 150);
}

// Initialising this constant is what registers the scenes. The seeds and set-up steps are only
// stored at that point and run later, when a scene is built.
const bool added = Screenshots::add({
    {.name = QStringLiteral("transcript-live"), .window = Screenshots::Window::Popup, .seed = running},
    {.name = QStringLiteral("transcript-editor"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             running(state);
             state.live()->assignInterimText(QString(), AppStateTestAccess::key());
             // Index 2 is the third line, the one with an original text. The draft is set once
             // editing has begun, and differs from the line only by a line break, so the editor is
             // pictured with two lines of input.
             state.editing()->begin(state.session()->transcript().at(2).id);
             AppStateTestAccess::setEditingDraft(
                 state, QStringLiteral("那 vLLM 和 TensorRT-LLM 的对比结果\n出来了吗？"));
         }},
    {.name = QStringLiteral("transcript-hover"),
     .window = Screenshots::Window::Popup,
     .seed = running,
     .prepare =
         [](QQuickWindow& window) {
             // Aims 10 pixels in from the right edge, where the row's pencil sits, and moves
             // without a button so that the row is hovered and not pressed.
             if (QQuickItem* row = rowPointer(window, 2)) {
                 send(window, QEvent::MouseMove, row->mapToScene({row->width() - 10, row->height() / 2}),
                      Qt::NoButton);
             }
         }},
    {.name = QStringLiteral("transcript-menu"),
     .window = Screenshots::Window::Popup,
     .seed = running,
     .prepare =
         [](QQuickWindow& window) {
             if (QQuickItem* row = rowPointer(window, 2)) {
                 const QPointF at = row->mapToScene({120, row->height() / 2});
                 send(window, QEvent::MouseButtonPress, at, Qt::RightButton);
                 send(window, QEvent::MouseButtonRelease, at, Qt::RightButton);
             }
         }},
    // A line and a term card of a megabyte without a break, as another
    // tool's session file or a model gone wrong may hold: the start of each,
    // and under the line where the rest is.
    {.name = QStringLiteral("transcript-long-line"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             running(state);
             state.live()->assignInterimText(QString(), AppStateTestAccess::key());
             // 36 characters repeated 30000 times make 1,080,000, with no space anywhere for a
             // line to wrap at. The same string serves as the line, the term and the explanation.
             const QString run = QStringLiteral("aHR0cHM6Ly9leGFtcGxlLmNvbS9zZXNzaW9u").repeated(30000);
             state.session()->transcript().append(TranscriptLine{
                 .text = run, .speaker = {.kind = Speaker::Kind::Peer}, .date = at(10, 6)});
             state.session()->terms().append({TermCard{.term = run, .expansion = {}, .explanation = run}});
         }},
    {.name = QStringLiteral("terms-cards"),
     .window = Screenshots::Window::Detached,
     .seed = running,
     .prepare =
         [](QQuickWindow& window) {
             if (QQuickItem* panel = panelOf(window)) {
                 panel->setProperty("termsHeight", 260);
             }
         }},
    {.name = QStringLiteral("history-browser"),
     .window = Screenshots::Window::Popup,
     .seed = withHistory,
     .prepare = [](QQuickWindow& window) { click(window, named(window, QStringLiteral("historyButton"))); }},
    {.name = QStringLiteral("history-search-rename"),
     .window = Screenshots::Window::Popup,
     .seed = withHistory,
     .prepare =
         [](QQuickWindow& window) {
             QQuickItem* panel = panelOf(window);
             if (panel == nullptr) {
                 return;
             }
             openHistory(window);
             // The query is set after the popover has its rows, and leaves the two sessions with
             // 周会 in their titles.
             panel->setProperty("historyQuery", QStringLiteral("周会"));
             waitUntil([&] { return named(window, QStringLiteral("sessionMenuButton")) != nullptr; }, 2000);
             // Looked up again after the search, since filtering can replace the rows that
             // openHistory waited for.
             if (QQuickItem* row = named(window, QStringLiteral("sessionMenuButton"))) {
                 // The draft is in place before the id marks a row as being renamed. The id is
                 // read two parents above the button, so a change in how the row nests its button
                 // breaks this step: the property would then come back invalid.
                 panel->setProperty("renameDraft", QStringLiteral("周会：推理服务延迟复盘（已定稿）"));
                 panel->setProperty("renamingSessionID", row->parentItem()->parentItem()->property("sessionId"));
             }
         }},
    {.name = QStringLiteral("history-menu"),
     .window = Screenshots::Window::Popup,
     .seed = withHistory,
     .prepare =
         [](QQuickWindow& window) {
             openHistory(window);
             // And the popover has finished opening.
             waitUntil([] { return false; }, 150);
             // Looked up after the pause, so that the point worked out below is where the button
             // comes to rest and not a place it passed while the popover was opening.
             QQuickItem* button = named(window, QStringLiteral("sessionMenuButton"));
             if (button != nullptr) {
                 const QPointF at = button->mapToScene({button->width() / 2, button->height() / 2});
                 send(window, QEvent::MouseButtonPress, at, Qt::LeftButton);
                 send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton);
             }
         }},
    {.name = QStringLiteral("history-loading"),
     .window = Screenshots::Window::Popup,
     .seed = prepareState,
     .prepare = [](QQuickWindow& window) { showWhileLoading(window); }},
    {.name = QStringLiteral("history-loading-rows"),
     .window = Screenshots::Window::Popup,
     .seed = withHistory,
     .prepare = [](QQuickWindow& window) { showWhileLoading(window); }},
    {.name = QStringLiteral("history-empty"),
     .window = Screenshots::Window::Popup,
     .seed = prepareState,
     .prepare = [](QQuickWindow& window) { click(window, named(window, QStringLiteral("historyButton"))); }},
});

} // namespace
