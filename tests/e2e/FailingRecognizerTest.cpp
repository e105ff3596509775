// The real program against a recogniser that fails: every upload answered
// with an error status, or no server listening at all. The failures are
// logged and shown, each utterance is marked as lost in its place (never a
// line of words), and once the recogniser is back the session goes on while
// the band still tells of the speech lost.
#include "e2e/LiveSessionFixture.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

struct Failure {
    const char* name;
    TranscriptionEndpoint::Options options;
};

class FailingRecognizer : public LiveSessionFixture, public ::testing::WithParamInterface<Failure> {
protected:
    // The pixels of the panel in the error fill of the light appearance,
    // which the failure's band and the footer's chip show.
    int errorFillPixels() {
        const auto panel = run.openPanel();
        if (!panel) {
            return -1;
        }
        shown = ProgramRun::grab(*panel);
        const QColor fill = QColor::fromRgbF(1.0, 0.9, 0.9);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                const int distance = std::abs(c.red() - fill.red()) +
                                     std::abs(c.green() - fill.green()) +
                                     std::abs(c.blue() - fill.blue());
                count += distance <= 6 ? 1 : 0;
            }
        }
        return count;
    }

    bool waitForErrorFill(bool present) {
        const bool seen = run.waitUntil(
            [&] {
                const int pixels = errorFillPixels();
                return present ? pixels >= 3000 : pixels >= 0 && pixels < 100;
            },
            15s);
        if (!seen) {
            const QDir screens(QStringLiteral(QUILLMERE_E2E_SCREENS));
            screens.mkpath(QStringLiteral("."));
            const QString file =
                screens.filePath(QStringLiteral("failing-%1.png").arg(GetParam().name));
            shown.save(file);
            std::cerr << "the panel as it was: " << file.toStdString() << '\n';
        }
        return seen;
    }

    QImage shown;
};

TEST_P(FailingRecognizer, IsLoggedAndShownAndTheSessionGoesOnOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(makeTrack(1.5));
    ASSERT_NO_FATAL_FAILURE(bringUp(GetParam().options));
    ASSERT_NO_FATAL_FAILURE(startSession());
    ASSERT_TRUE(run.openPanel().has_value());
    // Below what counts as shown: anti-aliased edges of red controls come
    // near the fill's pink.
    ASSERT_LT(errorFillPixels(), 100) << "the panel shows an error before anything failed";
    play();

    EXPECT_TRUE(run.waitForLogged(QStringLiteral("remote asr error ("), 3, 20s))
        << "the failed recognitions were not logged";
    EXPECT_TRUE(waitForErrorFill(true)) << "the panel does not show that the recogniser fails";
    // Each utterance is tried again and again, then given up with a line in
    // its place that says so; none becomes a line of words.
    EXPECT_TRUE(run.waitForLogged(QStringLiteral("unrecognized: "), int(track->spans.size()), 40s))
        << "an utterance was lost without a trace";
    run.pause(1s);
    EXPECT_EQ(run.logged(QStringLiteral("unrecognized: ")).size(), track->spans.size());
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
    // The failure has passed, but the news of the speech it lost stays in
    // the band until the user closes it.
    EXPECT_TRUE(waitForErrorFill(true)) << "the speech lost is no longer told";
}

INSTANTIATE_TEST_SUITE_P(E2E, FailingRecognizer,
                         ::testing::Values(Failure{"Status500", {.failStatus = 500}},
                                           Failure{"Refused", {.refuse = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
