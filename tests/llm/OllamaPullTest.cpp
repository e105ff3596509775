#include "FakeModelServer.h"
#include "LLMTestSupport.h"

#include "app/MainThreadPost.h"
#include "llm/OllamaClient.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

struct Report {
    QString message;
    std::optional<double> fraction;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
    *os << r.message.toStdString() << " / "
        << (r.fraction ? std::to_string(*r.fraction) : std::string("none"));
}

struct PullRun {
    std::expected<void, LLMError> result;
    std::vector<Report> reports;
    size_t reportsSeenAtEnd = 0;
    bool allOnMainThread = true;
};

class OllamaPullTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Pulls on a pool thread the way the application does, with the end
    // handled by a continuation on this (the main) thread, and runs the event
    // loop until then. `onReport` runs on this thread after each report.
    PullRun pull(const QString& model, std::function<void(size_t)> onReport = {}) {
        PullRun run;
        QObject receiver;
        QEventLoop loop;
        const auto callback = [&](const QString& message, std::optional<double> fraction) {
            run.reports.push_back({message, fraction});
            run.allOnMainThread =
                run.allOnMainThread && QThread::currentThread() == receiver.thread();
            if (onReport) {
                onReport(run.reports.size());
            }
        };
        const QUrl url = server.url();
        const auto pulled = QtConcurrent::run([&, url] {
            return OllamaClient::pullModel(model, url, &receiver, callback, stop.get_token());
        });
        bool ended = false;
        continueOnMainThread(&receiver, pulled, [&](std::expected<void, LLMError> result) {
            run.result = std::move(result);
            run.reportsSeenAtEnd = run.reports.size();
            ended = true;
            loop.quit();
        });
        // A pull refused before any request may have ended already, and its
        // continuation then ran at once.
        if (!ended) {
            QTimer::singleShot(30s, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return run;
    }

    FakeModelServer server;
    std::stop_source stop;
};

QString errorMessage(const PullRun& run) {
    return run.result ? QString() : run.result.error().description();
}

} // namespace

TEST_F(OllamaPullTest, ReportsEveryProgressLineInOrder) {
    server.pullPieces = {
        "{\"status\":\"pulling manifest\"}\n",
        "{\"status\":\"pulling "
        "6a0746a1ec1a\",\"digest\":\"sha256:6a07\",\"total\":3,\"completed\":1}\n",
        // One line split across three writes, then two lines in one write.
        "{\"status\":\"pulling 6a07\",\"tot",
        "al\":3,",
        "\"completed\":4}\n{\"status\":\"zero\",\"total\":0,\"completed\":0}\n",
        "{\"status\":\"no total\",\"completed\":5}\n",
        "not json at all\n",
        "[1,2,3]\n",
        "\n",
        "{\"error\":\"\"}\n",
        "{\"status\":\"eighth\",\"completed\":1,\"total\":8}\r\n",
        // The last line has no line feed and still counts.
        "{\"status\":\"success\",\"completed\":1,\"total\":2}",
    };
    const PullRun run = pull(QStringLiteral("  qwen3.5:4b \n"));
    ASSERT_TRUE(run.result) << errorMessage(run).toStdString();
    const std::vector<Report> expected{
        {QStringLiteral("qwen3.5:4b：pulling manifest"), std::nullopt},
        {QStringLiteral("正在下载 qwen3.5:4b（33%）"), 1.0 / 3.0},
        {QStringLiteral("正在下载 qwen3.5:4b（100%）"), 1.0},
        {QStringLiteral("qwen3.5:4b：zero"), std::nullopt},
        {QStringLiteral("qwen3.5:4b：no total"), std::nullopt},
        {QStringLiteral("qwen3.5:4b：正在准备模型…"), std::nullopt},
        {QStringLiteral("正在下载 qwen3.5:4b（13%）"), 0.125},
        {QStringLiteral("正在下载 qwen3.5:4b（50%）"), 0.5},
    };
    EXPECT_EQ(run.reports, expected);
    EXPECT_TRUE(run.allOnMainThread);
    // Every report was delivered before the caller saw the end.
    EXPECT_EQ(run.reportsSeenAtEnd, expected.size());

    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].path, "/api/pull");
    EXPECT_EQ(server.seen()[0].body,
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("qwen3.5:4b")},
                           {QStringLiteral("stream"), true}}));
}

TEST_F(OllamaPullTest, EndsAtTheStreamsEndOrItsFirstError) {
    server.pullPieces = {"{\"status\":\"pulling manifest\"}\n"};
    const PullRun shortRun = pull(QStringLiteral("m"));
    EXPECT_TRUE(shortRun.result);
    EXPECT_EQ(shortRun.reports.size(), 1u);

    server.pullPieces = {"{\"status\":\"pulling manifest\"}\n",
                         "{\"error\":\"pull model manifest: file does not exist\"}\n",
                         "{\"status\":\"never reported\"}\n"};
    const PullRun failed = pull(QStringLiteral("m"));
    ASSERT_FALSE(failed.result);
    EXPECT_EQ(name(outcomeOf(failed.result.error())), name(Outcome::PullFailed));
    EXPECT_EQ(errorMessage(failed),
              QStringLiteral("模型拉取失败：pull model manifest: file does not exist"));
    EXPECT_EQ(failed.reports,
              (std::vector<Report>{{QStringLiteral("m：pulling manifest"), std::nullopt}}));
}

TEST_F(OllamaPullTest, RefusedPullAndBlankName) {
    server.replyWith({.status = 404, .body = R"({"error":"not found"})"});
    const PullRun refused = pull(QStringLiteral("m"));
    EXPECT_EQ(errorMessage(refused),
              QStringLiteral("模型拉取失败：无法连接本地 Ollama 服务（请确认已启动 Ollama）"));
    EXPECT_TRUE(refused.reports.empty());

    const size_t requests = server.seen().size();
    const PullRun blank = pull(QStringLiteral(" \t"));
    ASSERT_FALSE(blank.result);
    EXPECT_EQ(name(outcomeOf(blank.result.error())), name(Outcome::BadResponse));
    EXPECT_EQ(server.seen().size(), requests);
}

TEST_F(OllamaPullTest, CancelledBetweenLinesReportsNoFurtherLine) {
    server.pullPieces = {"{\"status\":\"first\"}\n", FakeModelServer::holdMarker,
                         "{\"status\":\"second\"}\n", "{\"status\":\"third\"}\n"};
    const PullRun run = pull(QStringLiteral("m"), [this](size_t count) {
        if (count == 1) {
            stop.request_stop();
            QTimer::singleShot(100ms, [this] { server.open(); });
        }
    });
    ASSERT_FALSE(run.result);
    EXPECT_EQ(name(outcomeOf(run.result.error())), name(Outcome::Cancelled));
    EXPECT_EQ(run.reports, (std::vector<Report>{{QStringLiteral("m：first"), std::nullopt}}));
}

TEST(OllamaPull, RefusedPortIsTheTransportError) {
    const int port = LoopbackServer::unusedPort();
    ASSERT_NE(port, 0);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto result = OllamaClient::pullModel(QStringLiteral("m"), url, nullptr, {}, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(name(outcomeOf(result.error())), name(Outcome::Transport));
}
