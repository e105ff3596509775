// The upload's bytes, the reading of replies and the endpoint rules.
#include "audio/RemoteASRPayload.h"
#include "audio/RemoteASREngine.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace RemoteASRPayload;

QByteArray le16(int v) {
    QByteArray bytes;
    bytes.append(char(v & 0xff));
    bytes.append(char((v >> 8) & 0xff));
    return bytes;
}
QByteArray le32(quint32 v) {
    return le16(int(v & 0xffff)) + le16(int(v >> 16));
}

TEST(WAV, HeaderAndSamplesByteForByte) {
    const std::vector<float> samples = {0.0f, 1.0f, 2.0f, -1.0f, -1.5f, 0.5f, -0.5f, 0.25f, -1e-6f};
    const quint32 n = quint32(samples.size());
    QByteArray expected = "RIFF" + le32(36 + 2 * n) + "WAVE" + "fmt " + le32(16) + le16(1) +
                          le16(1) + le32(16000) + le32(32000) + le16(2) + le16(16) + "data" +
                          le32(2 * n);
    // Clamped to ±32767; halves (0.5 × 32767 = 16383.5) go away from zero.
    for (int v : {0, 32767, 32767, -32767, -32767, 16384, -16384, 8192, 0}) {
        expected += le16(v);
    }
    EXPECT_EQ(makeWAV(samples, 16000), expected);
    EXPECT_EQ(makeWAV({}, 16000).size(), 44);
}

TEST(Multipart, BodyByteForByte) {
    const QByteArray body = multipartBody("Boundary-X", {{"model", "m1"}, {"prompt", "a, b"}},
                                          "file", "segment.wav", "audio/wav", "RIFF\r\nxyz");
    EXPECT_EQ(body, QByteArray("--Boundary-X\r\n"
                               "Content-Disposition: form-data; name=\"model\"\r\n"
                               "\r\n"
                               "m1\r\n"
                               "--Boundary-X\r\n"
                               "Content-Disposition: form-data; name=\"prompt\"\r\n"
                               "\r\n"
                               "a, b\r\n"
                               "--Boundary-X\r\n"
                               "Content-Disposition: form-data; name=\"file\"; "
                               "filename=\"segment.wav\"\r\n"
                               "Content-Type: audio/wav\r\n"
                               "\r\n"
                               "RIFF\r\nxyz"
                               "\r\n--Boundary-X--\r\n"));
}

struct ReplyCase {
    const char* name;
    QByteArray body;
    QString text;
};

class Reply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Reply, GivesTheTranscript) {
    EXPECT_EQ(parseTranscript(GetParam().body), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reply,
    ::testing::Values(
        ReplyCase{"text", R"({"text":" hello there "})", "hello there"},
        ReplyCase{"markersRemoved", R"({"text":"<|en|><|NEUTRAL|> word "})", "word"},
        ReplyCase{"allMarkerTypes", "<|zh|><|HAPPY|><|Speech|><|withitn|>你好", "你好"},
        ReplyCase{"resultMember", R"({"result":"from asr"})", "from asr"},
        ReplyCase{"textBeforeResult", R"({"result":"r","text":"t"})", "t"},
        ReplyCase{"textNotAString", R"({"text":5,"result":"r"})", "r"},
        ReplyCase{"objectWithoutText", R"({"segments":[]})", R"({"segments":[]})"},
        ReplyCase{"arrayIsPlainText", R"(["a"])", R"(["a"])"},
        ReplyCase{"plainText", "  just words\n", "just words"},
        ReplyCase{"notUTF8", QByteArray("\xff\xfe\x00 a", 5), ""},
        ReplyCase{"onlyMarkers", R"({"text":"<|en|> <|nospeech|>"})", ""},
        ReplyCase{"unclosedMarkerKept", "a <|en b", "a <|en b"},
        ReplyCase{"emptyMarkerKept", "a<||>b", "a<||>b"},
        // A raw U+FEFF that starts the text is the text's own;
        // a byte-order mark before the document is not.
        ReplyCase{"rawUFEFFStartsTheText", "{\"text\":\"\xEF\xBB\xBFhello\"}",
                  QStringLiteral("\uFEFFhello")},
        ReplyCase{"byteOrderMarkBeforeTheDocument", "\xEF\xBB\xBF{\"text\":\"a\"}", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndpointCase {
    const char* name;
    QString text;
    std::optional<QString> url;
};

class Endpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(Endpoint, Normalises) {
    const auto url = RemoteASREngine::normalizeEndpoint(GetParam().text);
    ASSERT_EQ(url.has_value(), GetParam().url.has_value())
        << (url ? url->toString().toStdString() : std::string("none"));
    if (url) {
        EXPECT_EQ(url->toString(), *GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Endpoint,
    ::testing::Values(
        EndpointCase{"baseV1", "http://127.0.0.1:8000/v1",
                     "http://127.0.0.1:8000/v1/audio/transcriptions"},
        EndpointCase{"spacesAround", "  http://127.0.0.1:8000/v1 \n",
                     "http://127.0.0.1:8000/v1/audio/transcriptions"},
        EndpointCase{"trailingSlashes", "http://127.0.0.1:8000/v1//",
                     "http://127.0.0.1:8000/v1/audio/transcriptions"},
        EndpointCase{"bareHostAndPort", "https://asr.example.com:8443",
                     "https://asr.example.com:8443/audio/transcriptions"},
        EndpointCase{"inference", "http://127.0.0.1:8080/inference",
                     "http://127.0.0.1:8080/inference"},
        EndpointCase{"asr", "http://10.0.0.2:9000/api/asr/", "http://10.0.0.2:9000/api/asr"},
        EndpointCase{"caseKept", "http://h/v1/audio/Transcriptions",
                     "http://h/v1/audio/Transcriptions"},
        EndpointCase{"upperScheme", "HTTP://h/v1", "http://h/v1/audio/transcriptions"},
        EndpointCase{"queryKept", "http://h/v1?key=1", "http://h/v1/audio/transcriptions?key=1"},
        EndpointCase{"escapedSlashKept", "http://h/a%2Fb", "http://h/a%2Fb/audio/transcriptions"},
        EndpointCase{"noScheme", "127.0.0.1:8000", std::nullopt},
        EndpointCase{"otherScheme", "ftp://127.0.0.1/v1", std::nullopt},
        EndpointCase{"fileScheme", "file:///etc/passwd", std::nullopt},
        EndpointCase{"empty", "", std::nullopt}, EndpointCase{"slashesOnly", " /// ", std::nullopt},
        EndpointCase{"noHost", "http:///v1", std::nullopt},
        EndpointCase{"spaceInside", "http://a b/v1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An invalid address is quoted as entered; an empty one is said to be
// missing. Both name the setting where it is put right.
TEST(Endpoint, InvalidOneIsQuotedAsEnteredAndTheSettingNamed) {
    const struct {
        const char* entered;
        const char* description;
    } cases[] = {
        {" ftp://x ",
         "自定义 ASR 服务地址无效： ftp://x （请在「设置 → 音频与转写」的「接口地址」中修改）"},
        {" /// ",
         "自定义 ASR 服务地址无效： /// （请在「设置 → 音频与转写」的「接口地址」中修改）"},
        {"", "自定义 ASR 服务地址未填写：请在「设置 → 音频与转写」的「接口地址」中填写"},
        {" \t ", "自定义 ASR 服务地址未填写：请在「设置 → 音频与转写」的「接口地址」中填写"},
    };
    for (const auto& c : cases) {
        const auto engine = RemoteASREngine::create(QString::fromUtf8(c.entered), {}, {},
                                                    QStringLiteral("/nonexistent"));
        ASSERT_FALSE(engine.has_value()) << c.entered;
        EXPECT_EQ(engine.error().kind, RemoteASREngine::RemoteASRError::Kind::InvalidEndpoint);
        EXPECT_EQ(engine.error().description(), QString::fromUtf8(c.description));
    }
}

} // namespace
