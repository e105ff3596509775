// A whole session against a remote recogniser of a given speed: speech with
// known pauses played into a private PulseAudio daemon, recorded by the live
// capture, cut by the real detector and sent by the real remote engine to a
// loopback transcription server that takes 0.1, 0.3, 0.6 or 1.0 s per second
// of audio (one request at a time, as a CPU-bound server does). Reports the
// time from the end of each utterance to the line that holds it, that time
// less the recogniser's own time for the line (from the server's receipt of
// the upload to its answer, a wait behind an earlier upload included: the
// program had sent it), and how much audio was uploaded for each second
// heard.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "LiveSessionSupport.h"
#include "app/BackendSettings.h"
#include "app/LiveCaptureBackend.h"
#include "app/LiveRecognizerFactory.h"
#include "platform/BundleResources.h"
#include "support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace std::chrono_literals;
using namespace LiveSessionBench;

namespace {

// An OpenAI-compatible transcription endpoint that answers every upload with
// a text of its own after `secondsPerSecond` times the upload's length.
class TranscriptionServer {
public:
    explicit TranscriptionServer(double secondsPerSecond) {
        loopback_.server.Post("/v1/audio/transcriptions", [this, secondsPerSecond](const httplib::Request& request,
                                                                                 httplib::Response& response) {
            const std::string& wav = request.get_file_value("file").content;
            const double audio = double(wav.size() > 44 ? wav.size() - 44 : 0) / 2.0 / Speech::sampleRate;
            const auto received = std::chrono::steady_clock::now();
            int n = 0;
            {
                std::scoped_lock serial(busy_);
                std::this_thread::sleep_for(std::chrono::duration<double>(secondsPerSecond * audio));
                uploaded_ += audio;
                n = ++requests_;
                const QString text = QStringLiteral("piece %1").arg(n);
                took_[text] =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - received)
                        .count();
                worked_[text] = secondsPerSecond * audio;
            }
            response.set_content(QStringLiteral(R"({"text":"piece %1"})").arg(n).toStdString(), "application/json");
        });
    }

    bool start() { return loopback_.start(); }
    QString endpoint() const { return loopback_.url(QStringLiteral("/v1")).toString(); }
    double uploadedSeconds() {
        std::scoped_lock serial(busy_);
        return uploaded_;
    }
    int requests() {
        std::scoped_lock serial(busy_);
        return requests_;
    }
    // The seconds from the server's receipt of the request it answered with
    // `text` to its answer.
    double took(const QString& text) {
        std::scoped_lock serial(busy_);
        const auto found = took_.find(text);
        return found == took_.end() ? 0 : found->second;
    }
    // Of that, the seconds it worked on it (without waiting for an earlier one).
    double worked(const QString& text) {
        std::scoped_lock serial(busy_);
        const auto found = worked_.find(text);
        return found == worked_.end() ? 0 : found->second;
    }

private:
    LoopbackServer loopback_;
    std::mutex busy_;
    double uploaded_ = 0;
    int requests_ = 0;
    std::map<QString, double> took_;
    std::map<QString, double> worked_;
};

struct Utterance {
    const char* text;
    double pauseAfter;
};

// Pauses from a breath to a long stop; each well above the 0.3 s that ends
// an utterance.
constexpr Utterance script[] = {
    {"Good morning everyone, thanks for joining the call today.", 1.2},
    {"The release candidate passed all of the integration tests.", 0.8},
    {"We still need a decision on the database migration.", 1.5},
    {"Please send me your estimates by Thursday.", 0.9},
    {"The customer asked whether the export can include charts.", 1.3},
    {"I think we can ship that in the next sprint.", 0.9},
    {"Let us review the open bugs before lunch.", 1.1},
    {"That is all from my side, thank you.", 2.0},
};

// state.range(0): the recogniser's seconds per second of audio, times ten;
// state.range(1): 1 for brisk speech, a breath of 0.8 s between sentences (the
// next utterance ends before a slow recogniser has answered the last).
void BM_RemoteRecognizer(benchmark::State& state) {
    const double speed = double(state.range(0)) / 10.0;
    const bool brisk = state.range(1) != 0;
    constexpr double briskPause = 0.8;
    for (auto _ : state) {
        std::vector<float> track = Speech::silence(0.5);
        for (const Utterance& u : script) {
            const auto speech = Speech::say(QString::fromUtf8(u.text));
            if (!speech) {
                state.SkipWithError("speech synthesis missing");
                return;
            }
            Speech::append(track, *speech);
            Speech::append(track, Speech::silence(brisk ? briskPause : u.pauseAfter));
        }
        TranscriptionServer server(speed);
        if (!server.start()) {
            state.SkipWithError("no loopback port");
            return;
        }

        AppHarness harness;
        AppState& app = harness.make([&](AppEnvironment& env) {
            env.captures = std::make_shared<LiveCaptureBackend>();
            env.recognizers = std::make_shared<LiveRecognizerFactory>();
            env.resourcesDir = BundleResources::resourcesDir();
            env.now = [] { return QDateTime::currentDateTime(); };
        });
        app.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        app.backends()->assignRemoteASRURL(server.endpoint(), AppStateTestAccess::key());
        app.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());

        std::vector<Clock::time_point> lineAt;
        QStringList lineText;
        QObject::connect(app.session()->transcriptModel(), &QAbstractItemModel::rowsInserted, &app,
                         [&](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 lineAt.push_back(Clock::now());
                                 lineText.append(app.session()->transcript().at(row).text);
                             }
                         });

        QFuture<void> started = app.start();
        while (!started.isFinished()) {
            runEvents(10ms);
        }
        if (app.session()->phase() != AppState::Phase::Running) {
            state.SkipWithError(("the session did not start: " + app.session()->phaseMessage().toStdString()).c_str());
            return;
        }
        runEvents(300ms);

        EndWatcher watcher(*app.workers().ring);
        std::jthread player([&] { soundServer->play(PulseTestDaemon::defaultSink, track); });
        const double heard = double(track.size()) / Speech::sampleRate;
        runEvents(std::chrono::milliseconds(int(heard * 1000)));
        // The last line may still be on its way.
        const auto patience = Clock::now() + 15s;
        while (lineAt.size() < std::size(script) && Clock::now() < patience) {
            runEvents(50ms);
        }
        player.join();
        const std::vector<Clock::time_point> ends = watcher.ends();
        app.stop();
        runEvents(500ms);

        // Otherwise each utterance is in the first line that arrived after it
        // ended; utterances that ran together share a line, and a late line
        // shows for each of them. The recogniser's own time is the server's,
        // from its receipt of that line's request to its answer.
        std::vector<double> latencies;
        std::vector<double> beyondRecognizer;
        std::vector<double> beyondWork;
        // With one line per utterance (as the live path gives), line i holds
        // utterance i, however late a slow recogniser makes it.
        const bool oneEach = lineAt.size() == ends.size();
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const auto line = oneEach ? lineAt.begin() + std::ptrdiff_t(i)
                                      : std::find_if(lineAt.begin(), lineAt.end(),
                                                     [&](auto at) { return at >= ends[i]; });
            if (line == lineAt.end()) {
                latencies.push_back(seconds(patience - ends[i]));
                beyondRecognizer.push_back(latencies.back());
                beyondWork.push_back(latencies.back());
                continue;
            }
            latencies.push_back(seconds(*line - ends[i]));
            const QString& text = lineText[line - lineAt.begin()];
            beyondRecognizer.push_back(latencies.back() - server.took(text));
            beyondWork.push_back(latencies.back() - server.worked(text));
        }
        state.counters["utterances"] = double(std::size(script));
        state.counters["ends_seen"] = double(ends.size());
        state.counters["lines"] = double(lineAt.size());
        state.counters["p50_s"] = percentile(latencies, 0.50);
        state.counters["p95_s"] = percentile(latencies, 0.95);
        state.counters["p50_beyond_recognizer_s"] = percentile(beyondRecognizer, 0.50);
        state.counters["p95_beyond_recognizer_s"] = percentile(beyondRecognizer, 0.95);
        // Less only the server's work: a wait behind an earlier upload counts
        // as the program's.
        state.counters["p95_beyond_work_s"] = percentile(beyondWork, 0.95);
        state.counters["requests"] = server.requests();
        state.counters["upload_per_heard"] = server.uploadedSeconds() / heard;
    }
}
BENCHMARK(BM_RemoteRecognizer)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({6, 0})
    ->Args({10, 0})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Args({10, 1})
    ->ArgNames({"speed_x10", "brisk"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
