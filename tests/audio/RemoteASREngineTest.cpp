// The remote engine against servers on 127.0.0.1 that speak the two
// transcription protocols, and against ones that misbehave.
#include "audio/RemoteASREngine.h"
#include "audio/RemoteASRPayload.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"
#include "support/SessionLogFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include "data/DataFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;
using Kind = RemoteASREngine::RemoteASRError::Kind;

const std::vector<float> tone = [] {
    std::vector<float> samples(1600);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(i % 40) / 40.0f - 0.5f;
    }
    return samples;
}();

std::shared_ptr<RemoteASREngine> engineFor(const QString& endpoint, const QString& key = {},
                                           const QString& model = {},
                                           RemoteASREngine::Timeouts timeouts = {}) {
    auto engine = RemoteASREngine::create(endpoint, key, model, TestPaths::vadModel(), timeouts);
    if (!engine) {
        ADD_FAILURE() << engine.error().description().toStdString();
        return nullptr;
    }
    return *engine;
}

// What a transcription server saw of one upload.
struct Upload {
    std::string path;
    std::string authorization;
    bool hasAuthorization = false;
    std::map<std::string, std::string> fields;
    std::string fileName;
    std::string fileType;
    std::string file;
};

// OpenAI-compatible /v1/audio/transcriptions and whisper.cpp's /inference,
// answering {"text": ...}; the status and body can be scripted.
class TranscriptionServer {
public:
    TranscriptionServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Upload upload;
            upload.path = req.path;
            upload.hasAuthorization = req.has_header("Authorization");
            upload.authorization = req.get_header_value("Authorization");
            for (const auto& [name, part] : req.files) {
                if (part.filename.empty()) {
                    upload.fields[name] = part.content;
                } else {
                    upload.fileName = part.filename;
                    upload.fileType = part.content_type;
                    upload.file = part.content;
                }
            }
            std::scoped_lock lock(mutex);
            uploads.push_back(upload);
            res.status = status;
            res.set_content(body, contentType);
        };
        loopback.server.Post("/v1/audio/transcriptions", handler);
        loopback.server.Post("/inference", handler);
        // A proxy that moved the service keeps the method and body with 307.
        loopback.server.Post(
            "/moved/audio/transcriptions", [this](const httplib::Request&, httplib::Response& res) {
                res.set_redirect(url("/v1/audio/transcriptions").toStdString(), 307);
            });
        started = loopback.start();
    }

    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
        return loopback.url(path, host).toString();
    }

    std::vector<Upload> all() {
        std::scoped_lock lock(mutex);
        return uploads;
    }

    bool started = false;
    int status = 200;
    std::string body = R"({"text":"hello"})";
    std::string contentType = "application/json";

private:
    std::mutex mutex;
    std::vector<Upload> uploads;
    LoopbackServer loopback;
};

TEST(RemoteASR, SpeaksBothProtocols) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    for (const QString& endpoint :
         {server.url("/v1"), server.url("/v1/"), server.url("/inference")}) {
        auto engine = engineFor(endpoint);
        ASSERT_NE(engine, nullptr);
        const auto segments = engine->recognize(tone, {});
        ASSERT_TRUE(segments.has_value()) << segments.error().description().toStdString();
        EXPECT_EQ(*segments, (std::vector<ASRSegment>{{QStringLiteral("hello"), 0.0f, {}}}));
    }
    const auto uploads = server.all();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].path, "/v1/audio/transcriptions");
    EXPECT_EQ(uploads[1].path, "/v1/audio/transcriptions");
    EXPECT_EQ(uploads[2].path, "/inference");
    for (const Upload& u : uploads) {
        EXPECT_EQ(u.fields, (std::map<std::string, std::string>{{"model", "whisper-large-v3-turbo"},
                                                                {"response_format", "json"}}));
        EXPECT_EQ(u.fileName, "segment.wav");
        EXPECT_EQ(u.fileType, "audio/wav");
        EXPECT_EQ(QByteArray::fromStdString(u.file), RemoteASRPayload::makeWAV(tone, 16000));
        EXPECT_FALSE(u.hasAuthorization);
    }
}

// Key, model, language and hotwords as the settings give them.
TEST(RemoteASR, SendsSettingsAsHeadersAndFields) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    QStringList hotwords;
    for (int i = 1; i <= 45; ++i) {
        hotwords.append(QStringLiteral("term%1").arg(i));
    }
    struct Case {
        QString key;
        QString model;
        std::optional<QString> language;
        QStringList hotwords;
        std::optional<std::string> authorization;
        std::map<std::string, std::string> fields;
    };
    const std::vector<Case> cases = {
        {"",
         "  ",
         std::nullopt,
         {},
         std::nullopt,
         {{"model", "whisper-large-v3-turbo"}, {"response_format", "json"}}},
        {" sk-123\n",
         " my-model ",
         QStringLiteral("auto"),
         {},
         "Bearer sk-123",
         {{"model", "my-model"}, {"response_format", "json"}}},
        {"k",
         "m",
         QStringLiteral(""),
         {"A", "B"},
         "Bearer k",
         {{"model", "m"}, {"response_format", "json"}, {"prompt", "A, B"}}},
        {"k",
         "m",
         QStringLiteral("zh"),
         hotwords,
         "Bearer k",
         {{"model", "m"},
          {"response_format", "json"},
          {"language", "zh"},
          {"prompt", hotwords.mid(0, 40).join(", ").toStdString()}}},
    };
    for (const Case& c : cases) {
        auto engine = engineFor(server.url("/v1"), c.key, c.model);
        ASSERT_NE(engine, nullptr);
        engine->setForcedLanguage(c.language);
        engine->setHotwords(c.hotwords);
        ASSERT_TRUE(engine->recognize(tone, {}).has_value());
        const Upload u = server.all().back();
        EXPECT_EQ(u.hasAuthorization, c.authorization.has_value());
        EXPECT_EQ(u.authorization, c.authorization.value_or(""));
        EXPECT_EQ(u.fields, c.fields);
    }
}

// The request exactly as it goes over the wire.
TEST(RemoteASR, UploadIsByteForByteTheMultipartWAV) {
    LoopbackServer server;
    ASSERT_TRUE(server.startRaw([](const QByteArray&) {
        return LoopbackServer::RawReply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                        "Content-Length: 15\r\nConnection: close\r\n\r\n"
                                        R"({"text":" hi "})"};
    }));
    auto engine =
        engineFor(server.url("/v1").toString(), QStringLiteral("secret"), QStringLiteral("m"));
    ASSERT_NE(engine, nullptr);
    engine->setForcedLanguage(QStringLiteral("en"));
    ASSERT_EQ(engine->recognize(tone, {}),
              (std::vector<ASRSegment>{{QStringLiteral("hi"), 0.0f, {}}}));

    ASSERT_EQ(server.requests().size(), 1u);
    const QByteArray request = server.requests().front();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0);
    const QByteArray head = request.left(headEnd);
    const QByteArray body = request.mid(headEnd + 4);
    EXPECT_TRUE(head.startsWith("POST /v1/audio/transcriptions HTTP/1.1\r\n")) << head.data();
    EXPECT_TRUE(head.contains("\r\nAuthorization: Bearer secret\r\n"));

    const QRegularExpression boundaryHeader(QStringLiteral(
        "\r\nContent-Type: multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-"
        "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\r\n"));
    const auto match = boundaryHeader.match(QString::fromLatin1(head + "\r\n"));
    ASSERT_TRUE(match.hasMatch()) << head.data();
    const QByteArray b = match.captured(1).toLatin1();
    const QByteArray expected =
        "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"model\"\r\n\r\nm\r\n" + "--" +
        b + "\r\n" +
        "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
        "json\r\n" +
        "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n" +
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"file\"; "
        "filename=\"segment.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        RemoteASRPayload::makeWAV(tone, 16000) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(RemoteASR, ReadsEveryReplyShape) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    auto engine = engineFor(server.url("/inference"));
    ASSERT_NE(engine, nullptr);
    struct Case {
        std::string body;
        std::string type;
        std::vector<ASRSegment> segments;
    };
    const std::vector<Case> cases = {
        {R"({"text":"<|zh|><|NEUTRAL|> 你好 "})", "application/json", {{"你好", 0.0f, {}}}},
        {"plain words\n", "text/plain", {{"plain words", 0.0f, {}}}},
        {R"({"result":"ok"})", "application/json", {{"ok", 0.0f, {}}}},
        {R"({"language":"en"})", "application/json", {{R"({"language":"en"})", 0.0f, {}}}},
        {R"({"text":"<|nospeech|>"})", "application/json", {}},
        {"\xff\xfe garbage", "application/octet-stream", {}},
        {"", "text/plain", {}},
    };
    for (const Case& c : cases) {
        server.body = c.body;
        server.contentType = c.type;
        const auto segments = engine->recognize(tone, {});
        ASSERT_TRUE(segments.has_value()) << c.body;
        EXPECT_EQ(*segments, c.segments) << c.body;
    }
}

TEST(RemoteASR, TurnsErrorStatusesIntoHttpErrors) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    auto engine = engineFor(server.url("/v1"));
    ASSERT_NE(engine, nullptr);
    const std::string thousand = std::string(600, 'e') + std::string(400, 'f');
    // "错" is three bytes: 199 bytes of "a" then it leaves the 200th byte
    // mid-character.
    const std::string cutInCharacter = std::string(199, 'a') + "错误";
    struct Case {
        int status;
        std::string body;
        QString text;
    };
    for (const Case& c : {Case{400, R"({"error":"bad file"})", R"({"error":"bad file"})"},
                          Case{401, "Unauthorized", "Unauthorized"}, Case{404, "", ""},
                          Case{429, "slow down", "slow down"},
                          Case{500, thousand, QString::fromStdString(thousand.substr(0, 200))},
                          Case{503, cutInCharacter, "HTTP 503"}}) {
        server.status = c.status;
        server.body = c.body;
        server.contentType = "text/plain";
        const auto result = engine->recognize(tone, {});
        ASSERT_FALSE(result.has_value()) << c.status;
        EXPECT_EQ(result.error().kind, Kind::HttpError);
        EXPECT_EQ(result.error().status, c.status);
        EXPECT_EQ(result.error().body, c.text);
    }
}

// What the user reads of an error reply: the server's message in words,
// shortened, else what the status means; never its raw JSON or markup.
TEST(RemoteASR, AnErrorReplyIsToldInWordsNotAsItsRawBody) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    auto engine = engineFor(server.url("/v1"));
    ASSERT_NE(engine, nullptr);
    const QString prefix = QStringLiteral("远程 ASR 服务返回错误（HTTP %1）：");
    struct Case {
        int status;
        std::string body;
        QString shown;
    };
    const std::string longMessage = std::string(120, 'x');
    for (const Case& c : {
             Case{500, R"({"error":{"message":"upstream  timed\nout","type":"server_error"}})",
                  "upstream timed out"},
             Case{400, R"({"error":"bad file"})", "bad file"},
             Case{422, R"({"detail":"unsupported sample rate"})", "unsupported sample rate"},
             Case{401, "no key", "no key"},
             Case{502, "<html><body><h1>502 Bad Gateway</h1></body></html>",
                  "服务器内部出错，请稍后再试"},
             Case{404, "", "地址或模型不存在，请检查接口地址与模型名称"},
             Case{500, R"({"error":{"message":")" + longMessage + R"("}})",
                  QString(80, QLatin1Char('x')) + QStringLiteral("…")},
         }) {
        server.status = c.status;
        server.body = c.body;
        EXPECT_EQ(engine->transcribe(tone, {}).error().description(),
                  prefix.arg(c.status) + c.shown)
            << c.body;
    }
}

TEST(RemoteASR, AnEchoedKeyReachesNeitherTheLogNorTheMessage) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    const QString key = QStringLiteral("sk-secret-0123456789");
    auto engine = engineFor(server.url("/v1"), key);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(DataFolder::ensureExists());
    server.status = 401;
    server.body = "Incorrect API key provided: sk-secret-0123456789\nforged line";
    const auto result = engine->recognize(tone, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().body.contains(key));
    EXPECT_FALSE(result.error().description().contains(key));

    const QString text = SessionLogFile::text();
    EXPECT_FALSE(text.contains(key));
    EXPECT_TRUE(text.contains(
        QStringLiteral("remote asr error (401): Incorrect API key provided: *** forged line")))
        << text.toStdString();
}

// Every answered recognition leaves a line with the chunk's length, the
// service's host and the time it took, with or without text; a failed one
// leaves its error instead.
TEST(RemoteASR, LogsEachAnsweredRecognition) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    ASSERT_TRUE(DataFolder::ensureExists());
    const std::vector<float> threeSeconds(48000, 0.1f);
    struct Case {
        QString endpoint;
        int status;
        std::string body;
        const std::vector<float>* samples;
        const char* line; // a pattern; nullptr: no such line
    };
    const Case cases[] = {
        {server.url("/v1"), 200, R"({"text":"hi"})", &tone,
         R"(remote-asr: chunk=0\.1s host=127\.0\.0\.1 infer=\d+\.\d\ds)"},
        {server.url("/v1", "localhost"), 200, R"({"text":""})", &threeSeconds,
         R"(remote-asr: chunk=3\.0s host=localhost infer=\d+\.\d\ds)"},
        {server.url("/v1"), 500, "down", &tone, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint.toStdString() + " " + std::to_string(c.status));
        auto engine = engineFor(c.endpoint);
        ASSERT_NE(engine, nullptr);
        server.status = c.status;
        server.body = c.body;
        const qsizetype before = SessionLogFile::messages().size();
        (void)engine->recognize(*c.samples, {});
        QStringList lines;
        for (const QString& line : SessionLogFile::messagesSince(before)) {
            if (line.startsWith(QStringLiteral("remote-asr: "))) {
                lines.append(line);
            }
        }
        if (c.line == nullptr) {
            EXPECT_EQ(lines, QStringList());
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(SessionLogFile::matches(lines[0], QString::fromLatin1(c.line)))
                << lines[0].toStdString();
        }
    }
}

TEST(RemoteASR, FollowsAServiceThatMoved) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    auto engine = engineFor(server.url("/moved"), QStringLiteral("sk-1"));
    ASSERT_NE(engine, nullptr);
    const auto result = engine->recognize(tone, {});
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    ASSERT_EQ(server.all().size(), 1u);
    EXPECT_EQ(server.all()[0].path, "/v1/audio/transcriptions");
    EXPECT_EQ(server.all()[0].file.substr(0, 4), "RIFF");
}

TEST(RemoteASR, SendsNothingForAnEmptySegment) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    auto engine = engineFor(server.url("/v1"));
    ASSERT_NE(engine, nullptr);
    const auto segments = engine->recognize({}, {});
    ASSERT_TRUE(segments.has_value());
    EXPECT_TRUE(segments->empty());
    EXPECT_TRUE(server.all().empty());
}

// A dead or broken server is a transfer failure, passed on as the HTTP
// client reported it; the engine stays usable.
TEST(RemoteASR, ReportsServersThatDropHangOrAnswerGarbage) {
    struct Case {
        const char* name;
        LoopbackServer::RawReply reply;
        std::optional<HttpClient::Error::Kind> kind; // none: any failure but cancellation
    };
    const RemoteASREngine::Timeouts quick{.idle = 1s, .total = 3s};
    for (const Case& c :
         {Case{"drops", {}, HttpClient::Error::Kind::Transport},
          Case{"hangs", {.hang = true}, HttpClient::Error::Kind::TimedOut},
          Case{"garbage", {"\x01\x02 this is not HTTP \xff\r\n\r\n"}, std::nullopt}}) {
        LoopbackServer server;
        ASSERT_TRUE(server.startRaw([&](const QByteArray&) { return c.reply; }));
        auto engine = engineFor(server.url("/v1").toString(), {}, {}, quick);
        ASSERT_NE(engine, nullptr);
        const auto result = engine->recognize(tone, {});
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, Kind::Transport) << c.name;
        EXPECT_EQ(result.error().transport.kind, c.kind.value_or(result.error().transport.kind))
            << c.name;
        EXPECT_NE(result.error().transport.kind, HttpClient::Error::Kind::Cancelled) << c.name;
        EXPECT_EQ(result.error().description(), result.error().transport.description());
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
}

// A server whose reply never ends (an event stream that goes on and on)
// fails the request once it has taken ten seconds plus twice the audio's
// length, long before the engine's own one-minute limit: the utterances
// after it must not wait that long.
TEST(RemoteASR, GivesUpAReplyThatNeverEnds) {
    LoopbackServer server;
    std::atomic<bool> stopping = false;
    server.server.Post("/v1/audio/transcriptions",
                       [&](const httplib::Request&, httplib::Response& response) {
                           response.set_chunked_content_provider(
                               "text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
                                   std::this_thread::sleep_for(200ms);
                                   return !stopping && sink.write("data: {}\n\n", 10);
                               });
                       });
    ASSERT_TRUE(server.start());
    auto engine = engineFor(server.url("/v1").toString());
    ASSERT_NE(engine, nullptr);
    QElapsedTimer timer;
    timer.start();
    const auto result = engine->recognize(tone, {}); // 0.1 s of audio: 10.2 s
    const double took = double(timer.elapsed()) / 1000;
    stopping = true;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().transport.kind, HttpClient::Error::Kind::TimedOut);
    EXPECT_GT(took, 9.5);
    EXPECT_LT(took, 15.0);
}

// The text of one segment is kilobytes; a reply of megabytes is refused
// before it is read whole.
TEST(RemoteASR, RefusesAReplyOfSeveralMegabytes) {
    TranscriptionServer server;
    ASSERT_TRUE(server.started);
    server.body = R"({"text":")" + std::string(5 << 20, 'a') + R"("})";
    auto engine = engineFor(server.url("/v1"));
    ASSERT_NE(engine, nullptr);
    const auto result = engine->recognize(tone, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::Transport);
    EXPECT_EQ(result.error().transport.kind, HttpClient::Error::Kind::TooLarge);
}

// A session that stops gives up a hanging upload through its stop token.
TEST(RemoteASR, CancelsAHangingUpload) {
    LoopbackServer server;
    ASSERT_TRUE(
        server.startRaw([](const QByteArray&) { return LoopbackServer::RawReply{.hang = true}; }));
    auto engine = engineFor(server.url("/v1").toString());
    ASSERT_NE(engine, nullptr);
    const qsizetype logged = SessionLogFile::messages().size();
    std::stop_source stop;
    auto pending =
        std::async(std::launch::async, [&] { return engine->transcribe(tone, stop.get_token()); });
    while (server.requests().empty()) {
        std::this_thread::sleep_for(10ms);
    }
    stop.request_stop();
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    const auto result = pending.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    // A cancellation is no error, and is not logged as one.
    EXPECT_EQ(SessionLogFile::messagesSince(logged), QStringList());
}

// A transfer that fails is logged like an error status, one line each,
// the key never in it.
TEST(RemoteASR, LogsTransferFailuresLikeErrorStatuses) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const QString key = QStringLiteral("sk-secret-0123456789");
    auto engine =
        engineFor(QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackServer::unusedPort()), key);
    ASSERT_NE(engine, nullptr);
    const qsizetype logged = SessionLogFile::messages().size();
    const auto result = engine->recognize(tone, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().transport.kind, HttpClient::Error::Kind::CannotConnect);

    const QStringList lines = SessionLogFile::messagesSince(logged);
    EXPECT_EQ(lines, QStringList{QStringLiteral("remote asr error (transport): ") +
                                 result.error().description()});
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(key));
}

} // namespace
