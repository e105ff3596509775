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

#include <mutex>

namespace {

const QString misheard = QStringLiteral("Kubernetis");
const QString term = QStringLiteral("Kubernetes");

// Answers term extraction with one term and corrections with the misheard
// spelling fixed; a correction of a sentence that contains "FAIL" gets a
// server error.
class ChatServer {
public:
    ChatServer() {
        loop.server.Post(R"(.*/chat/completions)", [this](const httplib::Request& req, httplib::Response& res) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            const QString user = messages.at(1).toObject().value(QStringLiteral("content")).toString();
            {
                std::scoped_lock lock(mutex);
                users.append(user);
            }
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
                content = QString::fromUtf8(
                    QJsonDocument(QJsonObject{{QStringLiteral("terms"), QJsonArray{found}}}).toJson());
            } else {
                content = QString(user).replace(misheard, term);
            }
            const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                      {QStringLiteral("content"), content}};
            const QJsonObject reply{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
            res.set_content(QJsonDocument(reply).toJson().toStdString(), "application/json");
        });
    }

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

    bool settled(int index) {
        return waitUntil([&] {
            return state().session()->transcript().count() > index && !state().session()->transcript().at(index).pendingCorrection;
        }, 10000);
    }

    ChatServer server;
    AppHarness harness;
};

TEST_F(IntakeEndToEndTest, CorrectedLinesTermCardsAndARetroPassThroughTheCloudClient) {
    AppState& s = state();
    ASSERT_TRUE(dynamic_cast<const DeepSeekClient*>(s.languageModel()->client().get()));

    // The explainer a session would make: its reports hop to the main thread
    // and are dropped once the state is gone.
    VirtualTime time;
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
    const auto joinFirst = qScopeGuard([&] {
        AppStateTestAccess::setExplainer(s, nullptr);
        explainer.reset();
    });
    explainer->start();
    ASSERT_TRUE(time.waitAsleep());

    // A short line goes to the explainer as heard; a long one is corrected first.
    s.live()->handleFinalText(misheard + QStringLiteral(" 又挂了"), {}, Speaker::Kind::None);
    const QString heard = QStringLiteral("我们今天把服务部署到 %1 集群上面了").arg(misheard);
    s.live()->handleFinalText(heard, {}, Speaker::Kind::None);
    ASSERT_TRUE(s.session()->transcript().at(1).pendingCorrection);
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(s.session()->transcript().at(1).text, QString(heard).replace(misheard, term));

    // A server error leaves the text as heard and ends the wait.
    const QString failing = QStringLiteral("这一句会让服务器返回错误的长句子 FAIL");
    s.live()->handleFinalText(failing, {}, Speaker::Kind::None);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(s.session()->transcript().at(2).text, failing);

    // The explainer's term becomes a card and a hotword and sends the earlier
    // line that mishears it back to the model.
    ASSERT_TRUE(time.advance(std::chrono::seconds(2)));
    ASSERT_TRUE(waitUntil([&] { return s.session()->terms().count() == 1; }, 10000));
    EXPECT_EQ(s.session()->terms().at(0).explanation, QStringLiteral("容器编排系统"));
    EXPECT_EQ(s.explanation()->hotwords(), QStringList{term});
    ASSERT_TRUE(
        waitUntil([&] { return s.retro()->task() && s.retro()->task()->isFinished(); }, 10000));
    EXPECT_EQ(s.session()->transcript().at(0).text, term + QStringLiteral(" 又挂了"));
    EXPECT_TRUE(s.languageModel()->available());

    const QStringList log = logMessages();
    EXPECT_TRUE(log.contains(QStringLiteral("corrected: ") + QString(heard).replace(misheard, term)));
    EXPECT_TRUE(log.contains(QStringLiteral("corrected: ") + failing));
    EXPECT_TRUE(log.contains(QStringLiteral("terms: ") + term));
    EXPECT_TRUE(log.contains(QStringLiteral("retro: ") + term + QStringLiteral(" 又挂了")));
    // The explainer saw each line once, the long one as corrected.
    const QStringList received = server.received();
    EXPECT_TRUE(received.contains(misheard + QStringLiteral(" 又挂了\n") + QString(heard).replace(misheard, term) +
                                  QLatin1Char('\n') + failing));
}

// The chat server holds its answer while the session stops and the term
// list rewrites the line; the answer that then arrives is about the text as
// it was sent, and the line keeps the list's rewrite.
TEST(IntakeEndToEndHeldReply, ALateCorrectionLeavesTheTermListsRewriteInPlace) {
    RecordingServer server;
    server.loop.server.Post(R"(.*/chat/completions)", [&](const httplib::Request& req,
                                                          httplib::Response& res) {
        server.record(req);
        server.hold();
        res.set_content(
            Replies::completion(QStringLiteral("the Light M gateway handles retries, as reviewed")),
            "application/json");
    });
    ASSERT_TRUE(server.start());
    AppHarness harness;
    AppState& state =
        harness.make([url = server.url(QStringLiteral("/v1")).toString()](AppEnvironment& env) {
            env.makeLLMClient = [url](const LLMClientSettings&) {
                return std::make_shared<DeepSeekClient>(QStringLiteral("sk-loopback"), url,
                                                        QStringLiteral("test-model"), false,
                                                        QString());
            };
        });
    ASSERT_TRUE(DataFolder::ensureExists());

    state.live()->handleFinalText(QStringLiteral("the Light M gateway handles retries"), {},
                                  Speaker::Kind::None);
    state.live()->handleFinalText(QStringLiteral("第二句话在后面排队等待语言模型的校准"), {},
                                  Speaker::Kind::None);
    ASSERT_TRUE(state.session()->transcript().at(0).pendingCorrection);
    ASSERT_TRUE(state.session()->transcript().at(1).pendingCorrection);
    ASSERT_TRUE(waitUntil([&] { return server.seen().size() == 1; }));
    const TaskRef tail = state.correction()->task();
    state.stop();

    ASSERT_TRUE(UserTerms::save({QStringLiteral("LiteLLM <= Light M")}));
    state.domain()->reloadUserTerms();
    const QString rewritten = QStringLiteral("the LiteLLM gateway handles retries");
    ASSERT_TRUE(waitUntil([&] { return state.session()->transcript().at(0).text == rewritten; }));

    server.release();
    ASSERT_TRUE(waitUntil([&] { return tail->isFinished(); }, 10000));
    EXPECT_EQ(state.session()->transcript().at(0).text, rewritten);
    EXPECT_EQ(server.seen().size(), 1u) << "the cancelled link sends nothing";
    EXPECT_TRUE(logMessagesStartingWith(QStringLiteral("corrected: ")).isEmpty());
}

} // namespace
