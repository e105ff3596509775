// Long jobs in a real process: the probe program runs them against a
// loopback server as slow as a bad network (a pull that streams a line a
// second, downloads and an update check that trickle, a summary that never
// comes). A SIGTERM still ends it within the exit budget, and on two CPUs
// the jobs leave the short work alone: a session starts, a repaint happens
// and a cancel takes effect.
#include "CoreTestSupport.h"
#include "ProbeProcess.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <sched.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The exit budget: the termination handler's deadline.
constexpr qint64 exitBudgetMs = 3000;

// Ollama, the update service and the model mirror of the probe, all slow.
class SlowServices {
public:
    enum class Config { Missing, Trickle, AnnounceUpdate };

    explicit SlowServices(Config config) {
        auto& server = loop.server;
        server.Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"models":[{"name":"qwen3:4b"}]})", "application/json");
        });
        // A progress line a second, for ever.
        server.Post("/api/pull", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/x-ndjson", [this](size_t, httplib::DataSink& sink) {
                    const std::string line =
                        "{\"status\":\"pulling\",\"completed\":1,\"total\":1000000}\n";
                    ++pullLines;
                    return sink.write(line.data(), line.size()) && pause(1000ms);
                });
        });
        // A summary that never comes.
        server.Post("/api/chat", [this](const httplib::Request&, httplib::Response& res) {
            ++chats;
            pause(60s);
            res.status = 503;
        });
        server.Get(
            "/api/public/config", [this, config](const httplib::Request&, httplib::Response& res) {
                switch (config) {
                case Config::Missing:
                    res.status = 404;
                    return;
                case Config::AnnounceUpdate:
                    res.set_content(
                        R"({"ok":true,"latest_version":"99.0.0","download_url":"/image.dmg"})",
                        "application/json");
                    return;
                case Config::Trickle:
                    trickle(res, 2, 1000ms);
                    return;
                }
            });
        server.Get("/image.dmg", [this](const httplib::Request&, httplib::Response& res) {
            trickle(res, 1024, 250ms);
        });
        server.Get("/m/model.int8.onnx", [this](const httplib::Request&, httplib::Response& res) {
            trickle(res, 1024, 250ms);
        });
    }
    ~SlowServices() {
        released = true;
        loop.stop();
    }

    bool start() { return loop.start(); }
    QString url() const { return loop.url(QString()).toString(); }

    std::atomic<int> pullLines{0};
    std::atomic<int> chats{0};
    // Trickling replies whose client is still there.
    std::atomic<int> trickling{0};

private:
    // Sleeps in short steps; false once the test is over.
    bool pause(std::chrono::milliseconds length) {
        for (auto left = length; left > 0ms && !released; left -= 50ms) {
            std::this_thread::sleep_for(std::min(left, 50ms));
        }
        return !released;
    }
    // `bytes` every `every`, of a body of 100 MB.
    void trickle(httplib::Response& res, size_t bytes, std::chrono::milliseconds every) {
        ++trickling;
        res.set_content_provider(
            100'000'000, "application/octet-stream",
            [this, bytes, every](size_t, size_t, httplib::DataSink& sink) {
                const std::string piece(bytes, 'x');
                return sink.write(piece.data(), piece.size()) && pause(every);
            },
            [this](bool) { --trickling; });
    }

    LoopbackServer loop;
    std::atomic<bool> released{false};
};

struct QuitCase {
    const char* name;
    SlowServices::Config config;
    QStringList commands; // "%1" stands for a scratch folder
    // The job is under way at the server.
    std::function<bool(const SlowServices&)> underWay;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitWhileALongJobRuns : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitWhileALongJobRuns, SigtermEndsTheProcessWithinTheExitBudget) {
    const QuitCase& c = GetParam();
    AppHarness harness;
    QTemporaryDir scratch;
    SlowServices services(c.config);
    ASSERT_TRUE(services.start());
    Probe probe(15000, {QStringLiteral("--server"), services.url()});
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
    for (const QString& command : c.commands) {
        probe.send(command.contains(QStringLiteral("%1")) ? command.arg(scratch.path()) : command);
    }
    ASSERT_TRUE(waitUntil([&] { return c.underWay(services); }, 10000)) << "the job never began";

    QElapsedTimer clock;
    clock.start();
    probe.signal(SIGTERM);
    ASSERT_TRUE(probe.waitForExit(30000)) << "still running 30 s after SIGTERM";
    EXPECT_LE(clock.elapsed(), exitBudgetMs);
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    // Every job ended through its token; none was left behind.
    EXPECT_TRUE(probe.remainingLines().contains(QStringLiteral("nothing stuck")));
    // The session went into the history all the same.
    if (c.commands.contains(QStringLiteral("line 第一句"))) {
        EXPECT_EQ(SessionStore::loadAll().size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, QuitWhileALongJobRuns,
    ::testing::Values(QuitCase{"OllamaPull",
                               SlowServices::Config::Missing,
                               {QStringLiteral("pull")},
                               [](const SlowServices& s) { return s.pullLines >= 2; }},
                      QuitCase{"ModelDownload",
                               SlowServices::Config::Missing,
                               {QStringLiteral("model")},
                               [](const SlowServices& s) { return s.trickling >= 1; }},
                      // The start-up task's silent check, two bytes a second.
                      QuitCase{"UpdateCheck",
                               SlowServices::Config::Trickle,
                               {},
                               [](const SlowServices& s) { return s.trickling >= 1; }},
                      QuitCase{"UpdateDownload",
                               SlowServices::Config::AnnounceUpdate,
                               {QStringLiteral("update")},
                               [](const SlowServices& s) { return s.trickling >= 1; }},
                      QuitCase{"SummarisingExport",
                               SlowServices::Config::Missing,
                               {QStringLiteral("line 第一句"), QStringLiteral("line 第二句"),
                                QStringLiteral("export %1/out.html")},
                               [](const SlowServices& s) { return s.chats >= 1; }}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// A job deaf to its token (stuck in a system call, say) holds neither the
// long-job pool's wait nor Qt's own at exit.
TEST(QuitWithAStuckJob, TheProcessEndsWithoutIt) {
    AppHarness harness;
    Probe probe(15000);
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
    probe.send(QStringLiteral("line 第一句"));
    probe.send(QStringLiteral("stuck"));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("stuck")).has_value());

    QElapsedTimer clock;
    clock.start();
    probe.signal(SIGTERM);
    ASSERT_TRUE(probe.waitForExit(30000)) << "still running 30 s after SIGTERM";
    // The exit budget, then the short jobs' grace.
    EXPECT_LE(clock.elapsed(), exitBudgetMs + 1000 + 1000);
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_EQ(probe.remainingLines(), QStringList{QStringLiteral("exited")});
    // What had to be saved was.
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
}

// The first two CPUs this process may run on ("3,5"), or nothing.
QString twoAllowedCPUs() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return {};
    }
    QStringList picked;
    for (int cpu = 0; cpu < CPU_SETSIZE && picked.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            picked.append(QString::number(cpu));
        }
    }
    return picked.size() == 2 ? picked.join(QLatin1Char(',')) : QString();
}

// The probe pinned to two CPUs, where Qt's global pool has two threads,
// against slow services; a SIGTERM must still end it within the budget.
class LongJobsOnTwoCPUs : public ::testing::Test {
protected:
    void SetUp() override {
        const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
        if (taskset.isEmpty()) {
            GTEST_SKIP() << "taskset (util-linux) is needed to run the probe on two CPUs";
        }
        const QString cpus = twoAllowedCPUs();
        if (cpus.isEmpty()) {
            GTEST_SKIP() << "this process may run on fewer than two CPUs";
        }
        ASSERT_TRUE(services.start());
        probe = std::make_unique<Probe>(
            15000, QStringList{QStringLiteral("--server"), services.url(), QStringLiteral("--gui")},
            QStringList{taskset, QStringLiteral("-c"), cpus});
        ASSERT_TRUE(probe->waitForLine(QStringLiteral("ready")).has_value());
    }

    // A repaint and a session's start, both of which use Qt's pool.
    void expectPaintAndStart(const char* holder) {
        probe->send(QStringLiteral("paint"));
        EXPECT_TRUE(probe->waitForLine(QStringLiteral("painted "), 10000).has_value())
            << "the repaint waited for " << holder;
        probe->send(QStringLiteral("record"));
        EXPECT_EQ(probe->waitForLine(QStringLiteral("recording"), 10000), QString())
            << "the start waited for " << holder;
    }

    void expectQuitWithinBudget() {
        QElapsedTimer clock;
        clock.start();
        probe->signal(SIGTERM);
        ASSERT_TRUE(probe->waitForExit(30000));
        EXPECT_LE(clock.elapsed(), exitBudgetMs);
        EXPECT_EQ(probe->process().exitCode(), 0);
    }

    AppHarness harness;
    SlowServices services{SlowServices::Config::Missing};
    std::unique_ptr<Probe> probe;
};

// Two transfers must not take the pool's threads: Qt paints with that pool,
// and a session's start uses it.
TEST_F(LongJobsOnTwoCPUs, AStartARepaintAndACancelStillHappenPromptly) {
    probe->send(QStringLiteral("pull"));
    probe->send(QStringLiteral("model"));
    ASSERT_TRUE(
        waitUntil([&] { return services.pullLines >= 2 && services.trickling >= 1; }, 10000));
    expectPaintAndStart("the transfers");
    probe->send(QStringLiteral("cancel-model"));
    EXPECT_TRUE(waitUntil([&] { return services.trickling == 0; }, 5000))
        << "the cancelled download went on";
    expectQuitWithinBudget();
}

// Nor may a language model that holds its answers: the line's live
// correction and the idle pass each wait on it. At quit both stop at once.
TEST_F(LongJobsOnTwoCPUs, CorrectionsHeldByTheModelLeaveAStartAndARepaintAlone) {
    probe->send(QStringLiteral("correct"));
    ASSERT_TRUE(waitUntil([&] { return services.chats >= 2; }, 10000))
        << "the two corrections never reached the model";
    expectPaintAndStart("the model");
    expectQuitWithinBudget();
    EXPECT_TRUE(probe->remainingLines().contains(QStringLiteral("nothing stuck")))
        << "a correction went on after the quit";
}

} // namespace
