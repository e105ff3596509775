// The streamed-line splitter of the Ollama pull. Laws: however a stream is
// cut into chunks, it yields the lines of the whole (each without its line
// feed and one trailing carriage return), and it fails exactly when a line
// is longer than its limit.
#include "FuzzSupport.h"

#include "platform/HttpClient.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const qsizetype limit = qsizetype(input.number(64));
    std::vector<qsizetype> cuts;
    for (std::uint8_t n = input.byte() % 16; n > 0; --n) {
        cuts.push_back(qsizetype(input.number(256)));
    }
    const QByteArray stream = input.rest();

    // What the whole stream holds.
    std::vector<QByteArray> expected;
    bool tooLong = false;
    for (qsizetype start = 0; start < stream.size();) {
        qsizetype end = stream.indexOf('\n', start);
        const bool terminated = end >= 0;
        end = terminated ? end : stream.size();
        tooLong = tooLong || end - start > limit;
        QByteArray line = stream.sliced(start, end - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        expected.push_back(line);
        start = end + 1;
    }

    HttpClient::LineSplitter splitter(limit);
    std::vector<QByteArray> got;
    bool failed = false;
    qsizetype at = 0;
    for (std::size_t i = 0; at < stream.size() && !failed; ++i) {
        const qsizetype length =
            i < cuts.size() ? std::min(cuts[i], stream.size() - at) : stream.size() - at;
        auto lines = splitter.feed(QByteArrayView(stream).sliced(at, length));
        at += length;
        if (!lines) {
            FUZZ_CHECK(lines.error().kind == HttpClient::Error::Kind::TooLarge);
            failed = true;
            break;
        }
        got.insert(got.end(), lines->begin(), lines->end());
    }
    if (failed) {
        FUZZ_CHECK(tooLong);
        FUZZ_CHECK(splitter.finish().empty());
        return 0;
    }
    for (QByteArray& line : splitter.finish()) {
        got.push_back(std::move(line));
    }
    FUZZ_CHECK(!tooLong);
    FUZZ_CHECK(got == expected);
    return 0;
}
