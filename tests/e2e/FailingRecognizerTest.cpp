// The real program against a recogniser that fails: every upload answered
// with an error status, or no server listening at all. The failures are
// logged and shown, nothing is written as a line, and once the recogniser
// is back the session goes on.
#include "e2e/LiveSessionFixture.h"

using namespace std::chrono_literals;

namespace {

struct Failure {
    const char* name;
    TranscriptionEndpoint::Options options;
};

class FailingRecognizer : public LiveSessionFixture,
                          public ::testing::WithParamInterface<Failure> {};

TEST_P(FailingRecognizer, IsLoggedAndShownAndTheSessionGoesOnOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(bringUp(GetParam().options));
    ASSERT_NO_FATAL_FAILURE(startSession());
    play();

    EXPECT_TRUE(run.waitForLogged(QStringLiteral("remote asr error ("), 3, 20s))
        << "the failed recognitions were not logged";
    EXPECT_TRUE(lines().isEmpty()) << describe(lines());
    EXPECT_TRUE(run.running());

    // The same address answers again.
    const quint16 port = endpoint.port();
    endpoint.stop();
    QString why;
    ASSERT_TRUE(endpoint.start({.port = port}, &why)) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5, fourSpeakers().mid(1, 1)));
    const double playedAt = play();
    run.waitUntil([&] { return !lines().isEmpty(); }, 20s);
    ASSERT_NO_FATAL_FAILURE(expectOneLinePerUtterance(lines(), playedAt, 10.0));
}

INSTANTIATE_TEST_SUITE_P(E2E, FailingRecognizer,
                         ::testing::Values(Failure{"Status500", {.failStatus = 500}},
                                           Failure{"Refused", {.refuse = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
