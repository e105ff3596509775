// The road of recognised text through the real cloud client and a real term
// explainer, against a chat-completions server on the loopback interface.
#include "IntakeFixture.h"
#include "RecordingServer.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/TermExplanation.h"

#include "data/UserTerms.h"
#include "llm/DeepSeekClient.h"
#include "llm/TermResult.h"
#include "llm/VirtualTime.h"
#include "support/LoopbackServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// The two spellings differ in one letter. The server swaps the first for the second, and the retro
// pass is expected to recognise the first as a mishearing of the second.
const QString misheard = QStringLiteral("Kubernetis");
const QString term = QStringLiteral("Kubernetes");

// Answers term extraction with one term and corrections with the misheard
// spelling fixed; a correction of a sentence that contains "FAIL" gets a
// server error.
class ChatServer {
public:
    ChatServer() {
        // Extraction and correction arrive at the same path, so one handler serves both and tells
        // them apart by the body. The sentence or batch of lines is read from the second message.
        loop.server.Post(R"(.*/chat/completions)", [this](const httplib::Request& req, httplib::Response& res) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            const QString user = messages.at(1).toObject().value(QStringLiteral("content")).toString();
            {
                // httplib runs handlers on its own threads while the test reads the list through
                // received(). The lock covers only the append, so the reply is built without
                // holding it.
                std::scoped_lock lock(mutex);
                users.append(user);
            }
            // Only extraction requests carry response_format. The FAIL rule applies to corrections
            // alone, because the extraction batch contains the failing sentence as well and must
            // still get its term.
            const bool extraction = body.contains(QStringLiteral("response_format"));
            if (!extraction && user.contains(QLatin1String("FAIL"))) {
                res.status = 500;
                res.set_content(R"({"error":{"message":"overloaded"}})", "application/json");
                return;
            }
            QString content;
            if (extraction) {
                const QJsonObject found{{QStringLiteral("term"), term},
                                        {QStringLiteral("expansion"), QString()},
                                        {QStringLiteral("explanation"), QStringLiteral("容器编排系统")}};
                // The message content is a string that itself holds JSON, so the inner object is
                // serialised here and then placed as text in the outer reply.
                content = QString::fromUtf8(
                    QJsonDocument(QJsonObject{{QStringLiteral("terms"), QJsonArray{found}}}).toJson());
            } else {
                // replace() changes a string in place, so it works on a copy of the const text. A
                // sentence without the misheard spelling comes back unchanged.
                content = QString(user).replace(misheard, term);
            }
            const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                      {QStringLiteral("content"), content}};
            const QJsonObject reply{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
            res.set_content(QJsonDocument(reply).toJson().toStdString(), "application/json");
        });
    }

    // Returns a copy taken under the lock, so the caller can go through it while the server goes
    // on recording.
    QStringList received() {
        std::scoped_lock lock(mutex);
        return users;
    }

    LoopbackServer loop;
    std::mutex mutex;
    QStringList users;
};

class IntakeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server has to be running before the client factory is set up, since the factory
        // captures the address by value.
        ASSERT_TRUE(server.loop.start());
        harness.make([this](AppEnvironment& env) {
            env.makeLLMClient = [url = server.loop.url(QStringLiteral("/v1")).toString()](const LLMClientSettings&) {
                return std::make_shared<DeepSeekClient>(QStringLiteral("sk-loopback"), url,
                                                        QStringLiteral("test-model"), false, QString());
            };
        });
        ASSERT_TRUE(DataFolder::ensureExists());
    }

    AppState& state() { return harness.state(); }

    // True once the line exists and no longer waits for its correction. This says nothing about
    // whether the text changed: a server error settles a line too. The count is tested first so
    // that at(index) stays in range.
    bool settled(int index) {
        return waitUntil([&] {
            return state().session()->transcript().count() > index && !state().session()->transcript().at(index).pendingCorrection;
        }, 10000);
    }

    // Members are destroyed in reverse order, so the harness and the clients in its state go while
    // the server is still there.
    ChatServer server;
    AppHarness harness;
};

TEST_F(IntakeEndToEndTest, CorrectedLinesTermCardsAndARetroPassThroughTheCloudClient) {
    AppState& s = state();
    // Makes sure the rest runs through the real client; any other implementation would make the
    // cast null and end the test here.
    ASSERT_TRUE(dynamic_cast<const DeepSeekClient*>(s.languageModel()->client().get()));

    // The explainer a session would make: its reports hop to the main thread
    // and are dropped once the state is gone.
    VirtualTime time;
    // The callbacks hold the state weakly and test the pointer again inside the queued call, since
    // the state can go between the posting of a report and its delivery. The generation is
    // captured once, so each availability report names the client it belongs to.
    QPointer<AppState> weak(&s);
    const quint64 generation = s.languageModel()->generation();
    auto explainer = std::make_shared<TermExplainer>(
        s.languageModel()->client(),
        [weak](const QList<TermResult>& terms) {
            QMetaObject::invokeMethod(weak.data(), [weak, terms] {
                if (weak) {
                    weak->explanation()->handleExtractedTerms(terms);
                }
            }, Qt::QueuedConnection);
        },
        [weak, generation](bool available) {
            QMetaObject::invokeMethod(weak.data(), [weak, available, generation] {
                if (weak) {
                    weak->languageModel()->applyAvailability(available, generation);
                }
            }, Qt::QueuedConnection);
        },
        time.timing());
    AppStateTestAccess::setExplainer(s, explainer);
    // Runs at scope exit, also after a failed ASSERT. Both references to the explainer are dropped
    // here, the state's and the local one, while the VirtualTime it sleeps on still exists.
    const auto joinFirst = qScopeGuard([&] {
        AppStateTestAccess::setExplainer(s, nullptr);
        explainer.reset();
    });
    explainer->start();
    // The explainer must be asleep on the virtual clock before the test goes on, so that the later
    // advance is what wakes it.
    ASSERT_TRUE(time.waitAsleep());

    // A short line goes to the explainer as heard; a long one is corrected first.
    s.live()->handleFinalText(misheard + QStringLiteral(" 又挂了"), {}, Speaker::Kind::None);
    const QString heard = QStringLiteral("我们今天把服务部署到 %1 集群上面了").arg(misheard);
    s.live()->handleFinalText(heard, {}, Speaker::Kind::None);
    // Checked before the event loop runs again: the line is marked as waiting within
    // handleFinalText() itself, not when the request goes out.
    ASSERT_TRUE(s.session()->transcript().at(1).pendingCorrection);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(s.session()->transcript().at(1).text, QString(heard).replace(misheard, term));

    // A server error leaves the text as heard and ends the wait.
    const QString failing = QStringLiteral("这一句会让服务器返回错误的长句子 FAIL");
    s.live()->handleFinalText(failing, {}, Speaker::Kind::None);
    // This waits for the third line to settle, so by the time the clock moves all three lines have
    // their final wording for the explainer.
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(s.session()->transcript().at(2).text, failing);

    // The explainer's term becomes a card and a hotword and sends the earlier
    // line that mishears it back to the model.
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    ASSERT_TRUE(waitUntil([&] { return s.session()->terms().count() == 1; }, 10000));
    EXPECT_EQ(s.session()->terms().at(0).explanation, QStringLiteral("容器编排系统"));
    EXPECT_EQ(s.explanation()->hotwords(), QStringList{term});
    // There may be no retro task until the term has been handled, so the pointer is tested before
    // its state.
    ASSERT_TRUE(
        waitUntil([&] { return s.retro()->task() && s.retro()->task()->isFinished(); }, 10000));
    // This line was too short to be corrected when it arrived, so the right spelling can only come
    // from the retro pass.
    EXPECT_EQ(s.session()->transcript().at(0).text, term + QStringLiteral(" 又挂了"));
    EXPECT_TRUE(s.languageModel()->available());

    const QStringList log = logMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("corrected: ") + QString(heard).replace(misheard, term)));
    // The failed line is logged as corrected as well, with its text unchanged.
    EXPECT_TRUE(log.contains(QStringLiteral("corrected: ") + failing));
    EXPECT_TRUE(log.contains(QStringLiteral("terms: ") + term));
    EXPECT_TRUE(log.contains(QStringLiteral("retro: ") + term + QStringLiteral(" 又挂了")));
    // The explainer saw each line once, the long one as corrected.
    const QStringList received = server.received();
    // The explainer sends the lines in one request, joined by line breaks and in transcript order:
    // the short one as heard, the long one corrected, the failed one as heard.
    EXPECT_TRUE(received.contains(misheard + QStringLiteral(" 又挂了\n") + QString(heard).replace(misheard, term) +
                                  QLatin1Char('\n') + failing));
}

// A chat server that answers every correction with something no line may
// take, a reply at a time: the footer's "云端AI就绪" gives way to the
// failure from the first one on, and the log says each was refused.
TEST(IntakeEndToEndRefusedReplies, AServiceThatAnswersNonsenseShowsAsFailing) {
    // Three kinds of unusable reply: an unrelated sentence, a long explanation around the
    // correction, and a JSON object instead of a sentence.
    const QStringList nonsense = {
        QStringLiteral("今天天气很好我们一起去公园散步吧好吗朋友们"),
        QStringLiteral("好的，以下是校对后的句子以及详细的修改说明：原句中的“库伯内特斯”应为 "
                       "Kubernetes，它是一个开源的容器编排平台，用于自动化部署与扩缩容。"),
        QStringLiteral(R"({"corrected": true, "changes": [], "confidence": 0.42, "note": "ok"})"),
    };
    RecordingServer server;
    server.loop.server.Post(R"(.*/chat/completions)", [&](const httplib::Request& req,
                                                          httplib::Response& res) {
        server.record(req);
        // The request is recorded first, so the count is at least 1 and the first request gets
        // index 0. The second and third get 1 and 2, and a fourth would start again at 0.
        const auto answer = nonsense.at(qsizetype(server.seen().size() - 1) % nonsense.size());
        res.set_content(Replies::completion(answer), "application/json");
    });
    ASSERT_TRUE(server.start());
    AppHarness harness;
    AppState& state = makeWithCloudClient(harness, server.url(QStringLiteral("/v1")).toString());
    ASSERT_TRUE(DataFolder::ensureExists());
    // The cloud service, set up and answering: ready until a request fails.
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk-loopback"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
    ASSERT_TRUE(state.languageModel()->isReady());

    const QStringList heard = {
        QStringLiteral("我们今天把服务部署到库伯内特斯集群上面了"),
        QStringLiteral("网关的重试策略和超时时间还要再调一下"),
        QStringLiteral("下周之前把监控的告警阈值全部整理出来"),
    };
    for (int i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        // Each line is settled before the next is sent, so line i meets reply i and the state can
        // be checked after every single refusal.
        state.live()->handleFinalText(heard.at(i), {}, Speaker::Kind::None);
        ASSERT_TRUE(state.session()->transcript().at(i).pendingCorrection);
        ASSERT_TRUE(waitUntil(
            [&] { return !state.session()->transcript().at(i).pendingCorrection; }, 10000));
        // A refused reply leaves the sentence as heard, and the service counts as failing even
        // though the HTTP request itself succeeded.
        EXPECT_EQ(state.session()->transcript().at(i).text, heard.at(i));
        EXPECT_TRUE(state.languageModel()->failing());
        EXPECT_FALSE(state.languageModel()->isReady());
    }
    // One request for each line: a refused reply is not asked for again.
    EXPECT_EQ(server.seen().size(), 3u);
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("corrected: ")).isEmpty());
    const QStringList refused = logMessagesStartingWith(QStringLiteral("correction refused ("));
    ASSERT_EQ(refused.size(), 3);
    for (int i = 0; i < heard.size(); ++i) {
        // The reason for the refusal stands between the brackets and differs with the reply, so
        // only the end of the message is compared.
        EXPECT_TRUE(refused.at(i).endsWith(QStringLiteral("): ") + heard.at(i)))
            << refused.at(i).toStdString();
    }
}

// A chat server that takes the request and holds it: silent, or a byte at a
// time and never done. A stop aborts the open request and sends none of the
// lines queued behind it, nor those the stopped session still delivers.
class HeldChatServer {
public:
    enum class Hold { Silent, Trickle };

    // Silent needs no handler, because start() then runs the server in raw mode, where the
    // connection is left hanging. Only Trickle answers over HTTP.
    explicit HeldChatServer(Hold hold) : hold_(hold) {
        if (hold_ == Hold::Silent) {
            return;
        }
        loop_.server.Post(R"(.*/chat/completions)",
                          [this](const httplib::Request&, httplib::Response& res) {
                              ++trickled_;
                              // The reply announces 1,000,000 bytes and sends one every 20 ms,
                              // which would take 20,000 seconds, so it cannot complete during the
                              // test. A failed write, as after the client hangs up, or done_ makes
                              // the provider return false; the last callback then counts the
                              // request as ended.
                              res.set_content_provider(
                                  1'000'000, "application/json",
                                  [this](size_t, size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                      return !done_ && sink.write(" ", 1);
                                  },
                                  [this](bool) { ++ended_; });
                          });
    }
    ~HeldChatServer() {
        // Set before stop(), so that a provider still trickling gives up at its next turn instead
        // of holding up the shutdown.
        done_ = true;
        loop_.stop();
    }

    bool start() {
        return hold_ == Hold::Silent ? loop_.startRaw([](const QByteArray&) {
            return LoopbackServer::RawReply{.hang = true};
        })
                                     : loop_.start();
    }
    QString url() const { return loop_.url(QStringLiteral("/v1")).toString(); }

    int requests() { return hold_ == Hold::Silent ? int(loop_.requests().size()) : int(trickled_); }
    // Requests whose client hung up.
    int ended() const { return hold_ == Hold::Silent ? loop_.closedConnections() : int(ended_); }

private:
    const Hold hold_;
    LoopbackServer loop_;
    // Atomic because the server's threads change or read these while the test thread uses them.
    std::atomic<int> trickled_{0};
    std::atomic<int> ended_{0};
    std::atomic<bool> done_{false};
};

class IntakeEndToEndHeldReply : public ::testing::TestWithParam<HeldChatServer::Hold> {};

TEST_P(IntakeEndToEndHeldReply, AStopAbortsTheOpenRequestAndSendsNothingMore) {
    HeldChatServer server(GetParam());
    ASSERT_TRUE(server.start());
    AppHarness harness;
    AppState& state = harness.make([url = server.url()](AppEnvironment& env) {
        env.makeLLMClient = [url](const LLMClientSettings&) {
            return std::make_shared<DeepSeekClient>(QStringLiteral("sk-loopback"), url,
                                                    QStringLiteral("test-model"), false, QString());
        };
    });
    ASSERT_TRUE(DataFolder::ensureExists());

    // All three are long enough to be corrected. The first occupies the server, so the other two
    // are still queued when the stop comes.
    for (const QString& text : {QStringLiteral("第一句话正在等待语言模型的校准回复"),
                                QStringLiteral("第二句话在后面排队等待语言模型的校准"),
                                QStringLiteral("第三句话也在后面排队等待语言模型校准")}) {
        state.live()->handleFinalText(text, {}, Speaker::Kind::None);
    }
    // The stop must meet a request that has reached the server; stopping earlier would leave
    // nothing to abort.
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }, 10000));
    // Kept from before the stop, so the test can wait for the very chain of corrections that was
    // running then.
    const TaskRef tail = state.correction()->task();
    state.stop();

    // Well within the request's own 60 s limit, which is what ended it before.
    EXPECT_TRUE(waitUntil([&] { return server.ended() == 1; }, 10000))
        << "the open request was not aborted";
    ASSERT_TRUE(waitUntil([&] { return tail->isFinished(); }, 10000));
    // Speech the stop still lets be recognised goes in as heard.
    state.live()->handleFinalText(QStringLiteral("停止之后才识别出来的很长的一句话"), {},
                                  Speaker::Kind::None);
    // That no request is sent cannot be waited for as an event, so the test lets a fixed time pass
    // in which a stray one would arrive.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(server.requests(), 1) << "a line of the stopped session was sent";
    // The aborted line, the queued ones and the one delivered after the stop must all be released,
    // or they would go on showing as waiting.
    for (const TranscriptLine& line : state.session()->transcript().lines()) {
        EXPECT_FALSE(line.pendingCorrection) << line.text.toStdString();
    }
    // Unlike a line that met a server error, a line whose correction was stopped is not logged as
    // corrected.
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("corrected: ")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Holds, IntakeEndToEndHeldReply,
                         ::testing::Values(HeldChatServer::Hold::Silent,
                                           HeldChatServer::Hold::Trickle),
                         [](const ::testing::TestParamInfo<HeldChatServer::Hold>& info) {
                             // Names the two variants in the test output, which would otherwise be
                             // numbered 0 and 1. GoogleTest accepts only letters, digits and
                             // underscores here.
                             return info.param == HeldChatServer::Hold::Silent
                                        ? std::string("Silent")
                                        : std::string("Trickle");
                         });

} // namespace
