#pragma once

// What every whole-program test does: a real recogniser on a free port, the
// program configured to use it and launched on the private desktop, speech
// played into the private sound server, and the lines read back.
#include "e2e/ProgramRun.h"
#include "e2e/SpeechTrack.h"
#include "support/CaptureTestSupport.h"
#include "support/TestPaths.h"
#include "support/TranscriptionEndpoint.h"
#include "ui/x11/X11Desktop.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <iostream>
#include <memory>

// One final line as the session log tells it.
struct LoggedLine {
    std::optional<QString> speaker;
    QString text;
    double seenAt = 0;
};

class LiveSessionFixture : public ::testing::Test {
protected:
    // Silence between two utterances of a track.
    double pauseBetween = 1.0;
    // The player's buffer (see PulseTestDaemon::startPlaying).
    int playLatencyMsec = 20;

    void SetUp() override {
        if (!X11Desktop::up()) {
            GTEST_SKIP() << X11Desktop::whyNoDesktop;
        }
        REQUIRE_PULSE_DAEMON();
        if (const auto why = TranscriptionEndpoint::unavailableReason()) {
            GTEST_SKIP() << why->toStdString();
        }
        if (!QFileInfo::exists(TestPaths::vadModel())) {
            GTEST_SKIP() << "the detector model is made by set-up: "
                         << TestPaths::vadModel().toStdString();
        }
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "session log, last lines:\n" << run.logTail(60).toStdString() << '\n';
        }
    }

    // The endpoint, the program pointed at it, and a running session.
    void bringUp(const TranscriptionEndpoint::Options& options) {
        QString why;
        ASSERT_TRUE(endpoint.start(options, &why)) << why.toStdString();
        ProgramRun::useRemoteRecognizer(endpoint.baseAddress());
        ASSERT_TRUE(run.launch(&why)) << why.toStdString();
    }

    void startSession() {
        QString why;
        ASSERT_TRUE(run.startSession(&why)) << why.toStdString();
        ASSERT_TRUE(run.waitUntil([] { return recordStreamCount() > 0; }, std::chrono::seconds(10)))
            << "the program records nothing";
    }

    // 16 kHz mono, the format of the outputs and sources the tests add.
    static QStringList monoFormat() {
        return {QStringLiteral("format=s16le"), QStringLiteral("rate=16000"),
                QStringLiteral("channels=1")};
    }

    // A null output named `name`.
    static void addOutput(const QString& name) {
        ASSERT_GE(pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                            QStringList{QStringLiteral("sink_name=") + name} +
                                                monoFormat()),
                  0);
    }

    // The microphone "VirtualMic": a source recording `master`.
    static void addMicrophoneRecording(const QString& master) {
        ASSERT_GE(
            pulseDaemon()->loadModule(
                QStringLiteral("module-remap-source"),
                QStringList{QStringLiteral("source_name=virtual_mic"),
                            QStringLiteral("master=") + master,
                            QStringLiteral("source_properties=device.description=VirtualMic")} +
                    monoFormat()),
            0);
    }

    // Speakers: a null output made the default, where the track plays.
    void addSpeakers() {
        ASSERT_NO_FATAL_FAILURE(addOutput(QStringLiteral("speakers")));
        ASSERT_TRUE(
            pulseDaemon()->pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
        sink = QStringLiteral("speakers");
    }

    // Speakers, and a microphone that hears them: a source in the same
    // format recording their monitor. Nothing is resampled on either side,
    // so both captures get the same samples, only their latencies and cuts
    // between them: the purest echo there is.
    void addSpeakersAndAMicrophoneHearingThem() {
        ASSERT_NO_FATAL_FAILURE(addSpeakers());
        ASSERT_NO_FATAL_FAILURE(addMicrophoneRecording(QStringLiteral("speakers.monitor")));
    }

    // As a user does it: the tray icon opens the panel, the source picker at
    // the left of its second row opens its menu, and the third entry (with one
    // microphone: system audio, microphone, both) is chosen by keyboard.
    void chooseBothSourcesInThePanel() {
        const auto panel = run.openPanel();
        ASSERT_TRUE(panel.has_value()) << "the panel did not open";
        X11Desktop::click(panel->geometry.topLeft() + QPoint(55, 47));
        run.pause(std::chrono::milliseconds(500));
        X11Desktop::key(QStringLiteral("Down"));
        X11Desktop::key(QStringLiteral("Down"));
        X11Desktop::key(QStringLiteral("Down"));
        X11Desktop::key(QStringLiteral("Return"));
        run.pause(std::chrono::milliseconds(300));
    }

    // A session of system audio and VirtualMic, chosen in the panel; both
    // record once this returns.
    void startSessionOfBothSources() {
        ASSERT_NO_FATAL_FAILURE(bringUp({}));
        ASSERT_NO_FATAL_FAILURE(chooseBothSourcesInThePanel());
        ASSERT_NO_FATAL_FAILURE(startSession());
        ASSERT_EQ(run.logged(QStringLiteral("capture started (")).constLast().message,
                  QStringLiteral("capture started (系统音频 + VirtualMic)"));
        ASSERT_TRUE(
            run.waitUntil([] { return recordStreamCount() == 2; }, std::chrono::seconds(10)));
    }

    void makeTrack(double tail, const QList<Utterance>& utterances = fourSpeakers()) {
        track = SpeechTrack::make(utterances, 0.5, pauseBetween, tail);
        ASSERT_TRUE(track.has_value()) << "espeak-ng or sox failed";
    }

    // Plays the track into the default output, following the log meanwhile;
    // the time it began.
    double play() {
        const double began = epochSeconds();
        const std::unique_ptr<QProcess> player = pulseDaemon()->startPlaying(sink, track->samples, playLatencyMsec);
        EXPECT_NE(player, nullptr) << "paplay did not start";
        EXPECT_TRUE(player && run.waitUntil([&] { return player->state() == QProcess::NotRunning; },
                                            std::chrono::milliseconds(
                                                qint64((track->seconds() + 30) * 1000))))
            << "paplay did not finish";
        return began;
    }

    // Plays the track as play() does, running `during` (given the time the
    // playing began) while it plays.
    double playWhile(const std::function<void(double began)>& during) {
        const double began = epochSeconds();
        const std::unique_ptr<QProcess> player = pulseDaemon()->startPlaying(sink, track->samples, playLatencyMsec);
        EXPECT_NE(player, nullptr) << "paplay did not start";
        if (!player) {
            return began;
        }
        during(began);
        EXPECT_TRUE(
            run.waitUntil([&] { return player->state() == QProcess::NotRunning; },
                          std::chrono::milliseconds(qint64((track->seconds() + 30) * 1000))))
            << "paplay did not finish";
        return began;
    }

    QList<LoggedLine> lines() const {
        QList<LoggedLine> found;
        static const QRegularExpression tagged(
            QStringLiteral(R"(^transcript: (?:\[(我|对方)\] )?(.*)$)"));
        for (const ProgramRun::LogEntry& entry : run.logged(QStringLiteral("transcript: "))) {
            const auto match = tagged.match(entry.message);
            found.append({match.hasCaptured(1) ? std::optional(match.captured(1)) : std::nullopt,
                          match.captured(2), entry.seenAt});
        }
        return found;
    }

    // The lines of the other party and those of the microphone's side.
    struct Sides {
        QList<LoggedLine> peer;
        QList<LoggedLine> self;
    };
    Sides linesBySide() const {
        Sides sides;
        for (const LoggedLine& line : lines()) {
            (line.speaker == QStringLiteral("对方") ? sides.peer : sides.self).append(line);
        }
        return sides;
    }

    // The upload whose answer became this line: the last one answered with
    // its text before the line showed.
    std::optional<TranscriptionEndpoint::Request> uploadOf(const LoggedLine& line) const {
        std::optional<TranscriptionEndpoint::Request> found;
        for (const auto& request : endpoint.requests()) {
            if (request.status == 200 && request.text == line.text &&
                request.answered <= line.seenAt + 0.05) {
                found = request;
            }
        }
        return found;
    }

    // Line i is utterance i: its own audio (not two utterances run together,
    // not a piece of one), shown after the utterance ended and within
    // `maxDelay` seconds of it.
    void expectOneLinePerUtterance(const QList<LoggedLine>& got, double playedAt, double maxDelay) {
        ASSERT_EQ(got.size(), track->spans.size()) << "lines: " << describe(got);
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + got[i].text.toStdString());
            const auto upload = uploadOf(got[i]);
            ASSERT_TRUE(upload.has_value()) << "no upload was answered with this text";
            EXPECT_GT(upload->audioSeconds, 0.5 * track->length(i));
            EXPECT_LT(upload->audioSeconds, track->length(i) + 0.9)
                << "more than the utterance was sent";
            const double delay = got[i].seenAt - (playedAt + track->spans[i].second);
            std::cout << "line " << i + 1 << ": " << delay << " s after its utterance, "
                      << upload->audioSeconds << " s uploaded for " << track->length(i)
                      << " s spoken: " << got[i].text.toStdString() << '\n';
            EXPECT_GT(delay, -0.3) << "the line came before its utterance ended";
            EXPECT_LT(delay, maxDelay) << "the line came late";
        }
    }

    // The draft after a stop, then the history after the program quit, hold
    // exactly these lines.
    void expectDraftThenHistory(const QList<LoggedLine>& got) {
        const auto sameLines = [&](const SavedSession& session) {
            if (session.lines.size() != got.size()) {
                return false;
            }
            for (qsizetype i = 0; i < got.size(); ++i) {
                if (session.lines[i].text != got[i].text ||
                    Speaker::textOf(session.lines[i].speaker) != got[i].speaker) {
                    return false;
                }
            }
            return true;
        };
        std::optional<SavedSession> draft;
        EXPECT_TRUE(run.waitUntil(
            [&] {
                draft = ProgramRun::draft();
                return draft && sameLines(*draft);
            },
            std::chrono::seconds(25)))
            << "the draft holds " << (draft ? draft->lines.size() : 0) << " lines, not "
            << got.size();

        ASSERT_TRUE(run.quit()) << "the program did not end on SIGTERM";
        const QList<SavedSession> history = ProgramRun::history();
        ASSERT_EQ(history.size(), 1);
        EXPECT_TRUE(sameLines(history.front()))
            << "the history holds " << history.front().lines.size() << " lines";
        EXPECT_FALSE(ProgramRun::draft().has_value()) << "the draft outlived the archive";
    }

    static std::string describe(const QList<LoggedLine>& got) {
        QStringList texts;
        for (const LoggedLine& line : got) {
            texts.append(line.speaker.value_or(QString()) + QLatin1Char('|') + line.text);
        }
        return texts.join(QStringLiteral(" / ")).toStdString();
    }

    TranscriptionEndpoint endpoint;
    ProgramRun run;
    QString sink = PulseTestDaemon::defaultSink; // the default output
    std::optional<SpeechTrack> track;
};
