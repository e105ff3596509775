/*
 * Makes a repeatable corpus of sessions and drives the application state and the real panel for
 * the history benchmarks. The corpus and the query table belong together: sampleSession() plants
 * the phrases that searchQueries() looks for. Launches are timed by building an AppState and
 * letting runUntil() turn the event loop until the list, and then the index, is ready; results go
 * into the benchmark's counters. PanelWindow hosts the panel in a window of its own and reaches
 * its items by object name. All of this runs on the main thread and needs the application object
 * to exist first.
 */
#include "HistoryBenchSupport.h"

#include "app/HistoryWorker.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "ui/shell/PanelParts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <random>

namespace HistoryBench {

namespace {

// Split at single spaces, so each piece of the literal but the last ends in one: without it two
// words would merge across the break, and a doubled space would add an empty word.
const QStringList& chineseWords() {
    static const QStringList words =
        QStringLiteral("我们 服务 部署 集群 延迟 网关 重试 策略 数据库 索引 查询 缓存 一致性 "
                       "分布式 事务 日志 监控 "
                       "告警 容器 镜像 发布 回滚 灰度 流量 限流 熔断 降级 接口 协议 序列化 压缩 "
                       "加密 证书 权限 认证 "
                       "授权 用户 会话 存储 备份 恢复 迁移 版本 兼容 测试 覆盖率 性能 吞吐 并发 "
                       "线程 进程 内存 泄漏 "
                       "垃圾回收 编译 链接 依赖 构建 流水线 评审 需求 设计 架构 模块 组件 抽象 "
                       "接口层 消息 队列 订阅 "
                       "发布者 消费者 分区 副本 选举 共识 心跳 超时 连接池 负载均衡 反向代理 域名 "
                       "解析 路由 带宽 丢包 "
                       "抖动 客户端 服务端 前端 后端 移动端 小程序 页面 渲染 首屏 白屏 埋点 指标 "
                       "看板 报表 统计 模型 "
                       "训练 推理 向量 检索 召回 排序 特征 标注 样本 微调 提示词 上下文 窗口 幻觉 "
                       "评估 对齐 然后 所以 "
                       "但是 因为 如果 就是 这个 那个 其实 我觉得 大家 今天 明天 下周 上线 问题 "
                       "方案 结论 负责 跟进 "
                       "确认 同步 讨论 会议 周报 目标 风险 成本 预算 时间 计划 里程碑 优先级 产品 "
                       "运营 市场 销售 客户 "
                       "反馈 体验 需求池 迭代 冲刺 看一下 说一下 补充 一下 的 了 是 在 有 和 也 都 "
                       "还 要 会 能 把 被 "
                       "对 从 到 给 让 跟 比 很 最 更 再 又 才 就 吗 呢 吧 啊")
            .split(QLatin1Char(' '));
    return words;
}

const QStringList& englishWords() {
    static const QStringList words =
        QStringLiteral(
            "Kubernetes Docker Redis Kafka MySQL PostgreSQL Nginx gRPC HTTP TCP QUIC TLS OAuth JWT "
            "JSON "
            "YAML API SDK CI CD GitLab GitHub Jenkins Prometheus Grafana Elasticsearch ClickHouse "
            "Spark "
            "Flink Hadoop S3 CDN DNS VPC P99 QPS TPS SLA SLO RAG LLM GPT embedding transformer "
            "token LoRA "
            "vLLM CUDA GPU CPU ARM x86 Linux macOS Rust Go Python Java TypeScript React Vue "
            "WebAssembly "
            "Terraform Ansible Istio Envoy Consul etcd RocksDB LevelDB SQLite protobuf Thrift Avro "
            "Parquet Iceberg Delta Airflow dbt Snowflake BigQuery Lambda Serverless sidecar canary "
            "rollback hotfix")
            .split(QLatin1Char(' '));
    return words;
}

// Draws 8 to 24 words, about 15 in 100 of them from the English list. The text depends on the
// order of the draws, so a change here changes the whole corpus, and the marker name in
// prepareHistory() has to change with it.
QString sampleLine(std::mt19937& random) {
    const int words = 8 + int(random() % 17);
    QString line;
    bool lastLatin = false;
    for (int i = 0; i < words; ++i) {
        const bool latin = random() % 100 < 15;
        const QStringList& pool = latin ? englishWords() : chineseWords();
        // A space goes only beside an English word, as in "部署 Redis 集群"; two Chinese words are
        // joined directly.
        if (!line.isEmpty() && (latin || lastLatin)) {
            line += QLatin1Char(' ');
        }
        line += pool.at(qsizetype(random() % quint32(pool.size())));
        lastLatin = latin;
    }
    static const QString ends = QStringLiteral("，。？");
    return line + ends.at(qsizetype(random() % 3));
}

} // namespace

// The generator is seeded from the index alone (the product wraps in 32 bits; index 0 gives seed
// 1), so a session's text is the same in each run. Only its id is new each time.
SavedSession sampleSession(int index) {
    std::mt19937 random(quint32(index) * 2654435761u + 1);
    SavedSession session;
    session.id = QUuid::createUuid();
    // A fixed start in UTC, one hour per index, keeps the dates apart and independent of the
    // machine's time zone.
    session.date = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 3600);
    session.language = QStringLiteral("zh");
    session.source = QStringLiteral("系统音频");
    // Picks the one line of this session that gets the common sentence, so that the common Chinese
    // query has a match in every session.
    const int common = int(random() % linesPerSession);
    for (int i = 0; i < linesPerSession; ++i) {
        QString text = sampleLine(random);
        if (i == common) {
            text += QStringLiteral("我们把服务部署到集群上。");
        }
        // The rare words go into a single session, the middle one: index 5,000 of 10,000.
        // `sessionCount` must therefore have its final value before the corpus is written.
        if (index == sessionCount / 2 && i == linesPerSession / 2) {
            text += QStringLiteral("独角兽词汇表 zqxjvw");
        }
        // One session in a hundred gets a special character between two words. Index 50 gets the
        // line feed, 150 the NUL, 250 U+FFFD, and 350 the line feed again.
        if (index % 100 == 50 && i == 3) {
            static const QString between[] = {QStringLiteral("\n"), QString(QChar(0)),
                                              QString(QChar(QChar::ReplacementCharacter))};
            text += QStringLiteral("发布") + between[(index / 100) % 3] + QStringLiteral("回滚");
        }
        session.lines.append({.text = text, .date = session.date.addSecs(i * 4)});
    }
    for (int i = 0; i < termsPerSession; ++i) {
        session.terms.append(
            {.term = QStringLiteral("Term%1").arg(i),
             .expansion = QStringLiteral("Expansion %1").arg(i),
             .explanation = QStringLiteral("一句中文解释，说明这个术语在会议里的意思。")});
    }
    return session;
}

// The names become parts of counter names, such as "zh_rare_6_ms". The texts must stay in step
// with what sampleSession() plants; both rare queries lead to the same session.
const std::vector<Query>& searchQueries() {
    static const std::vector<Query> queries = {
        {"zh_common", QStringLiteral("部署到集群上")},
        {"zh_rare", QStringLiteral("独角兽词汇表")},
        {"ascii_common", QStringLiteral("kubern")},
        {"ascii_rare", QStringLiteral("zqxjvw")},
        // What the indexes' text cannot answer alone: a line feed (inside
        // a line of a few sessions, and between two lines of every one), a
        // NUL, U+FFFD.
        {"line_feed", QStringLiteral("布\n回滚")},
        {"line_feed_between", QStringLiteral("集群上。\n我们")},
        {"nul", QStringLiteral("布") + QChar(0) + QStringLiteral("回滚")},
        {"replacement", QStringLiteral("布") + QChar(QChar::ReplacementCharacter) +
                            QStringLiteral("回滚")},
    };
    return queries;
}

// The kernel gives the figure in kB: "VmRSS: 51200 kB" becomes 50 MiB. A file that does not open,
// or has no such line, gives 0.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

// CPU time of the calling thread only, so sleeping and the workers' time are left out. Only the
// difference of two readings on the same thread means something.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Checks the condition first, so one that already holds returns true without handling an event.
// The limit is looked at only between rounds, so a slow handler can overrun it. A condition that
// is never true makes this a plain wait that keeps the program running.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        // Results that workers post to the main thread arrive here; without this call the awaited
        // state would not change. The short sleep frees the processor and makes the measured times
        // coarser by about 0.2 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Counts the files directly in the folder, not those in subfolders. An empty prefix matches every
// name.
double sizeMiB(const QString& folder, const QString& prefix) {
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        if (file.fileName().startsWith(prefix)) {
            bytes += file.size();
        }
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// Both conditions are needed: a load that finishes with 9,999 of 10,000 rows stays incomplete, and
// the waiting caller runs into its limit.
bool listComplete(AppState& state) {
    return state.history()->loaded().isFinished() &&
           state.history()->model()->rowCount() == sessionCount;
}

// The list comes first because the indexes are filled after it: a worker that is idle before then
// may not have begun.
bool listedAndIndexed(AppState& state) {
    return listComplete(state) && !state.history()->worker().indexing();
}

// Launches twice and times the second. The first, given up to an hour, fills whatever is still
// lacking, and its scope ends before the clock starts so that the two states do not overlap. The
// second is kept until its index work has settled too.
bool warmLaunch(benchmark::State& bench) {
    {
        auto state = std::make_unique<AppState>(benchEnvironment());
        if (!runUntil([&] { return listedAndIndexed(*state); }, 3600000)) {
            bench.SkipWithError("the history is not listed and indexed");
            return false;
        }
    }
    QElapsedTimer clock;
    clock.start();
    auto state = std::make_unique<AppState>(benchEnvironment());
    runUntil([&] { return listComplete(*state); });
    bench.counters["warm_list_ms"] = double(clock.nsecsElapsed()) / 1e6;
    runUntil([&] { return listedAndIndexed(*state); }, 600000);
    return true;
}

// Returns null, with the error already set on the benchmark, when the list does not complete;
// otherwise the caller owns the running state.
std::unique_ptr<AppState> launchUntilListed(benchmark::State& bench) {
    QElapsedTimer clock;
    clock.start();
    auto state = std::make_unique<AppState>(benchEnvironment());
    if (!runUntil([&] { return listComplete(*state); })) {
        bench.SkipWithError("the history list is incomplete");
        return nullptr;
    }
    const double listed = double(clock.nsecsElapsed()) / 1e6;
    bench.counters["list_ms"] = listed;
    // The ratio needs warmLaunch() to have run earlier on the same benchmark: 900 ms against a
    // warm 600 ms gives 1.5.
    if (bench.counters.contains("warm_list_ms")) {
        bench.counters["list_to_warm"] = listed / bench.counters["warm_list_ms"];
    }
    return state;
}

// The caller starts `clock`, so "settled_ms" counts from that moment, while `limitMs` counts from
// this call. On a timeout the three counters are not set.
bool settle(benchmark::State& bench, AppState& state, const QElapsedTimer& clock, int limitMs) {
    if (!runUntil([&] { return listedAndIndexed(state); }, limitMs)) {
        bench.SkipWithError("the files were not compared");
        return false;
    }
    bench.counters["settled_ms"] = double(clock.nsecsElapsed()) / 1e6;
    bench.counters["files_read"] = state.history()->worker().filesRead();
    bench.counters["texts_indexed_again"] = state.history()->worker().textsReindexed();
    return true;
}

// Matches by prefix, so every file whose name begins this way goes, and the other files in the
// folder stay.
void removeIndex() {
    for (const QString& name : QDir(DataFolder::path()).entryList(QDir::Files)) {
        if (name.startsWith(QLatin1String("history-index"))) {
            QFile::remove(DataFolder::filePath(name));
        }
    }
}

// Reads and searches every session file without the index, which gives a count to hold the
// search's result against. It is slow on a large history. A file that cannot be read counts as not
// holding the query.
int sessionsHolding(const QString& query) {
    int holding = 0;
    for (const QString& name : QDir(SessionStore::sessionsFolder())
                                   .entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const auto session = SessionStore::readHistoryFile(name);
        holding += session && session->holds(query) ? 1 : 0;
    }
    return holding;
}

// One engine for all panels, made on first use and never deleted: a static object would be
// destroyed after main returns, when the application object is already gone.
QQmlEngine& engine() {
    static QQmlEngine* shared = [] {
        auto* made = new QQmlEngine;
        made->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return made;
    }();
    return *shared;
}

// Builds the panel and draws it once, so a caller's clock around the constructor includes the
// first frame. The controller is built from parts of `state`, which the benchmarks declare before
// the panel so that it lives longer.
PanelWindow::PanelWindow(QQmlEngine& engine, AppState& state) {
    QQmlComponent component(&engine);
    component.setData(R"(
            import QtQuick
            import Quillmere.Components
            import Quillmere.Panel
            Window {
                id: host
                required property PanelController controller
                readonly property alias panel: panel
                width: 360
                height: 520
                PanelView {
                    id: panel
                    anchors.fill: parent
                    controller: host.controller
                    fillsWindow: false
                    shown: true
                }
            })",
                      QUrl());
    auto controller = std::make_unique<PanelController>(
        panelPartsOf(state.viewParts(), state.environment().shell.get()));
    // `controller` is a required property, so it has to be given at creation; set afterwards, it
    // would come too late and creation would fail. A root that is not a window also ends up null
    // here.
    window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}})));
    if (!window_) {
        qFatal("cannot make the panel: %s", qPrintable(component.errorString()));
    }
    // Until the window exists the unique_ptr owns the controller; from here on the window does and
    // deletes it as its child.
    controller.release()->setParent(window_.get());
    window_->show();
    runUntil([&] { return window_->isExposed(); }, 2000);
    panel_ = window_->property("panel").value<QObject*>();
    historyButton_ = window_->findChild<QQuickItem*>(QStringLiteral("historyButton"));
    historyList_ = window_->findChild<QQuickItem*>(QStringLiteral("historyList"));
    if (!panel_ || !historyButton_ || !historyList_) {
        qFatal("the panel has no history button or list");
    }
    frame();
}

// A filter without a "searching" property gives an invalid value and counts as settled.
bool PanelWindow::searchSettled() const {
    const QVariant searching = filter()->property("searching");
    return !searching.isValid() || !searching.toBool();
}

namespace {

// The visible items named `name` under `root`, delegates of views included
// (they are the views' visual children only).
void collectNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* child : root->childItems()) {
        if (child->isVisible() && child->objectName() == name) {
            found.append(child);
        }
        // Goes into children whether or not they matched, so matches come out parent first and may
        // be nested.
        collectNamed(child, name, found);
    }
}

QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    collectNamed(root, name, found);
    return found;
}

} // namespace

// Finds a session by its exact title among the rows now visible; one scrolled out of view gives
// false, and of equal titles the first is taken. The click is the button's own signal, invoked
// without a mouse event.
bool PanelWindow::openListedSession(const QString& title) {
    for (QQuickItem* button : visibleNamed(historyList_, QStringLiteral("openSession"))) {
        const QList<QQuickItem*> titles = visibleNamed(button, QStringLiteral("sessionTitle"));
        if (!titles.isEmpty() && titles.first()->property("text").toString() == title) {
            return QMetaObject::invokeMethod(button, "clicked");
        }
    }
    return false;
}

// Null until the transcript list exists and its first visible line has a height, so it can serve
// as a condition for runUntil(). The list is looked up anew on each call.
QQuickItem* PanelWindow::shownLine() const {
    auto* list = window_->findChild<QQuickItem*>(QStringLiteral("transcriptList"));
    if (list == nullptr) {
        return nullptr;
    }
    const QList<QQuickItem*> lines = visibleNamed(list, QStringLiteral("lineText"));
    return !lines.isEmpty() && lines.first()->height() > 0 ? lines.first() : nullptr;
}

void PanelWindow::showHistory() {
    openHistory();
    runUntil([&] { return historyShown(); });
    frame();
}

// Pending events go first so that their changes are in the picture. Grabbing the window renders it
// at once instead of waiting for its next scheduled frame.
void PanelWindow::frame() {
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window_->grabWindow());
}

} // namespace HistoryBench
