#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <utility>
#include <vector>

// Blocking HTTP over libcurl, one easy handle per call, meant for worker
// threads. Only http and https are spoken, redirects are not followed unless a
// request asks, and nothing about a request (least of all its headers) is
// logged. A stop token cancels a call from libcurl's progress callback, at the
// latest about a second after the request.
//
// A non-2xx status is not an error here: the response carries it, and each
// caller turns it into its own error. Errors are transport failures only.
namespace HttpClient {

using namespace std::chrono_literals;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers{};
    QByteArray body{};
    std::chrono::milliseconds connectTimeout = 15s;
    // The whole exchange; zero for no limit.
    std::chrono::milliseconds totalTimeout = 0ms;
    // Fails when no byte moves for this long; zero for no limit.
    std::chrono::milliseconds idleTimeout = 0ms;
    // Redirects are followed (http and https only, at most 10) when set. An
    // Authorization header is never sent on to another host.
    bool followRedirects = false;
    // The most body bytes accepted, counted after decompression and whether
    // they are collected or go to a sink; more fails the call with TooLarge.
    // Zero for no limit, which only a sink that keeps nothing should ask for.
    std::int64_t maxBodyBytes = defaultMaxBodyBytes;

    static constexpr std::int64_t defaultMaxBodyBytes = 4 * 1024 * 1024;
};

struct Response {
    int status = 0;
    QByteArray body{}; // empty when a sink took the data
    QByteArray contentType{};
    QUrl effectiveUrl{};

    bool isSuccess() const { return status >= 200 && status < 300; }
};

struct Error {
    enum class Kind {
        Cancelled,       // the stop token fired; never shown to the user as a failure
        TimedOut,        // connect, idle or total time-out
        UnsupportedURL,  // not an absolute http or https address
        CannotConnect,   // the connection was refused or the host is unreachable
        NameNotResolved, // the host name (or the proxy's) did not resolve
        TLS,             // the secure connection failed (handshake, certificate)
        BadReply,        // the peer answered, but not with HTTP
        Transport,       // anything else on the wire, mostly a dropped connection
        SinkRefused,     // the caller's data sink stopped the transfer
        TooLarge,        // the body, or one streamed line, passed the caller's limit
    };
    Kind kind = Kind::Transport;
    QString detail{}; // libcurl's message, or which limit was passed; never request headers

    // The sentence a user reads: what went wrong and what to check, with the
    // technical detail in parentheses once at the end.
    QString description() const;
    // The short form for a message that has parentheses of its own
    // ("无法连接官方更新服务（…）"): the reason, then the detail after a colon.
    QString reason() const;
    // For a message that keeps the technical text apart (shown on demand):
    // what happened in the user's words alone, and libcurl's text, empty
    // when there is none to show.
    QString summary() const;
    QString technicalDetail() const;
};

// What a service answering with `status` means to the user, for callers whose
// own message has no text for it: "HTTP 401：鉴权失败，请检查 API Key".
QString statusText(int status);

// Receives body bytes as they arrive, with the status already known. Return
// false to stop the transfer (the call then fails with SinkRefused).
using DataSink = std::function<bool(int status, QByteArrayView chunk)>;

// Reports bytes received so far and the expected total (0 when unknown). With
// a data sink, the first report comes before the first chunk reaches the sink.
using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

// The body is collected into Response::body.
std::expected<Response, Error> perform(const Request& request, std::stop_token stop = {},
                                       const Progress& progress = {});

// The body goes to `sink` piece by piece; Response::body stays empty.
std::expected<Response, Error> stream(const Request& request, const DataSink& sink,
                                      std::stop_token stop = {}, const Progress& progress = {});

// Splits a byte stream into lines, carrying an unfinished line over to the
// next chunk. `finish` yields a last line that had no line feed. A trailing
// carriage return is removed from each line. Each byte is searched once, and
// a line longer than the limit (its line feed not counted) fails the feed
// with TooLarge, so a stream without line feeds cannot grow the carry
// without bound; after that failure the splitter yields nothing more.
class LineSplitter {
public:
    static constexpr qsizetype defaultMaxLineBytes = 64 * 1024;

    explicit LineSplitter(qsizetype maxLineBytes = defaultMaxLineBytes)
        : maxLineBytes_(maxLineBytes) {}

    std::expected<std::vector<QByteArray>, Error> feed(QByteArrayView chunk);
    std::vector<QByteArray> finish();

private:
    qsizetype maxLineBytes_;
    QByteArray carry_;
    bool failed_ = false;
};

// "4 MB", "64 KB", "900 字节": a limit as the user reads it.
QString sizeText(std::int64_t bytes);

} // namespace HttpClient
