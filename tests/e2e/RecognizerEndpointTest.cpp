// The remote engine against the real recogniser the whole-program tests use:
// the upload it sends is one the endpoint accepts, and the endpoint's ways
// to be slow or to fail reach the engine as a real server's would.
#include "audio/RemoteASREngine.h"
#include "support/Speech.h"
#include "support/TestPaths.h"
#include "support/TranscriptionEndpoint.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using Kind = RemoteASREngine::RemoteASRError::Kind;

class RecognizerEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = TranscriptionEndpoint::unavailableReason()) {
            GTEST_SKIP() << why->toStdString();
        }
        speech = Speech::say(
            QStringLiteral("The meeting starts with the deployment plan for next week."),
            QStringLiteral("en-us"), 170);
        if (!speech) {
            GTEST_SKIP() << "espeak-ng and sox are needed to speak";
        }
    }

    std::shared_ptr<RemoteASREngine> engineFor(const TranscriptionEndpoint& endpoint) {
        auto engine = RemoteASREngine::create(endpoint.baseAddress(), QStringLiteral(" key "),
                                              QStringLiteral("whisper-1"), TestPaths::vadModel());
        EXPECT_TRUE(engine.has_value());
        return engine.value_or(nullptr);
    }

    std::optional<std::vector<float>> speech;
};

TEST_F(RecognizerEndpoint, RecognisesTheEnginesUploadWithItsFieldsAndLogsTheAudioLength) {
    TranscriptionEndpoint endpoint;
    QString why;
    ASSERT_TRUE(endpoint.start({}, &why)) << why.toStdString();
    const auto engine = engineFor(endpoint);
    ASSERT_NE(engine, nullptr);
    engine->setForcedLanguage(QStringLiteral("en"));
    engine->setHotwords({QStringLiteral("Kubernetes"), QStringLiteral("Grafana")});

    const auto segments = engine->recognize(*speech, {});
    ASSERT_TRUE(segments.has_value()) << segments.error().description().toStdString();
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_FALSE(segments->front().text.isEmpty());

    const auto requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[0].text, segments->front().text);
    EXPECT_NEAR(requests[0].audioSeconds, double(speech->size()) / Speech::sampleRate, 0.001);
    EXPECT_EQ(requests[0].model, QStringLiteral("whisper-1"));
    EXPECT_EQ(requests[0].language, QStringLiteral("en"));
    EXPECT_EQ(requests[0].prompt, QStringLiteral("Kubernetes, Grafana"));

    // Silence is an answer with no text, not a failure.
    const auto quiet = engine->recognize(Speech::silence(1.0), {});
    ASSERT_TRUE(quiet.has_value());
    EXPECT_TRUE(quiet->empty());
}

TEST_F(RecognizerEndpoint, ASlowedEndpointTakesItsTimePerSecondOfAudio) {
    TranscriptionEndpoint endpoint;
    QString why;
    ASSERT_TRUE(endpoint.start({.secondsPerSecond = 0.6}, &why)) << why.toStdString();
    const auto engine = engineFor(endpoint);
    ASSERT_NE(engine, nullptr);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(engine->recognize(*speech, {}).has_value());
    EXPECT_GE(double(timer.elapsed()) / 1000.0, 0.6 * double(speech->size()) / Speech::sampleRate);

    // Told at run time to answer at once and then to fail.
    ASSERT_TRUE(endpoint.control(0.0, 503));
    const auto failed = engine->recognize(*speech, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().status, 503);
}

TEST_F(RecognizerEndpoint, FailingAndRefusingEndpointsFailTheRecognitionAsRealServersDo) {
    struct Case {
        const char* name;
        TranscriptionEndpoint::Options options;
        Kind kind;
        int status;
    };
    for (const Case& c : {Case{"status 500", {.failStatus = 500}, Kind::HttpError, 500},
                          Case{"refused", {.refuse = true}, Kind::Transport, 0}}) {
        SCOPED_TRACE(c.name);
        TranscriptionEndpoint endpoint;
        QString why;
        ASSERT_TRUE(endpoint.start(c.options, &why)) << why.toStdString();
        const auto engine = engineFor(endpoint);
        ASSERT_NE(engine, nullptr);
        const auto result = engine->recognize(*speech, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().status, c.status);
        if (c.kind == Kind::Transport) {
            EXPECT_EQ(result.error().transport.kind, HttpClient::Error::Kind::CannotConnect);
        } else {
            EXPECT_TRUE(result.error().body.contains(QStringLiteral("told to fail")))
                << result.error().body.toStdString();
        }
    }
}

} // namespace
