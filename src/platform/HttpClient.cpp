#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace HttpClient {

namespace {

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header text must not carry line breaks or NULs: one would end the header
// early and start another of the caller's choosing.
QByteArray headerSafe(QByteArray value) {
    value.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return value;
}

struct Transfer {
    CURL* curl = nullptr;
    const DataSink* sink = nullptr;
    QByteArray* buffer = nullptr;
    const Progress* progress = nullptr;
    std::stop_token stop;
    std::int64_t maxBodyBytes = 0; // zero for no limit
    std::int64_t received = 0;     // body bytes as decoded, so a compressed bomb counts in full
    bool sinkRefused = false;
    bool tooLarge = false;
    long status = 0;
};

size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // libcurl hands over decompressed data in bounded pieces, so stopping
    // here bounds memory and time whatever the wire carries.
    t->received += std::int64_t(bytes);
    if (t->maxBodyBytes > 0 && t->received > t->maxBodyBytes) {
        t->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t->sink != nullptr) {
        if (t->status == 0) {
            curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
            // libcurl may hand over a whole small body before its first
            // progress call, so a sink that sizes its work by the announced
            // length learns it here, before the first byte.
            curl_off_t length = -1;
            if (t->progress != nullptr && *t->progress &&
                curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK) {
                (*t->progress)(0, std::max<std::int64_t>(length, 0));
            }
        }
        if (!(*t->sink)(int(t->status), QByteArrayView(data, qsizetype(bytes)))) {
            t->sinkRefused = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        t->buffer->append(data, qsizetype(bytes));
    }
    return bytes;
}

int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop.stop_requested()) {
        return 1;
    }
    if (t->progress != nullptr && *t->progress) {
        (*t->progress)(std::int64_t(dlNow), std::int64_t(dlTotal));
    }
    return 0;
}

Error::Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Error::Kind::TimedOut;
    case CURLE_URL_MALFORMAT:
        return Error::Kind::UnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Error::Kind::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return Error::Kind::CannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return Error::Kind::TLS;
    // The scheme was checked before sending, so an "unsupported protocol"
    // here is a peer that does not speak HTTP (an HTTP/0.9-like answer).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Error::Kind::BadReply;
    default:
        return Error::Kind::Transport;
    }
}

std::expected<Response, Error> run(const Request& request, const DataSink* sink,
                                   std::stop_token stop, const Progress& progress) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::unexpected(Error{Error::Kind::UnsupportedURL, request.url.scheme()});
    }
    if (stop.stop_requested()) {
        return std::unexpected(Error{Error::Kind::Cancelled, {}});
    }
    initOnce();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) {
        return std::unexpected(Error{Error::Kind::Transport, QStringLiteral("curl_easy_init")});
    }
    CURL* curl = handle.get();

    Response response;
    Transfer transfer{.curl = curl,
                      .sink = sink,
                      .buffer = &response.body,
                      .progress = &progress,
                      .stop = stop,
                      .maxBodyBytes = std::max<std::int64_t>(request.maxBodyBytes, 0)};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
    if (request.totalTimeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.totalTimeout.count()));
    }
    if (request.idleTimeout.count() > 0) {
        // Fewer than one byte per second for the whole window counts as idle.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, long((request.idleTimeout.count() + 999) / 1000)));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const QByteArray method = request.method.toUpper();
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (method != "GET" && method != "HEAD") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        &curl_slist_free_all);
    // libcurl adds "Expect: 100-continue" to larger bodies, which costs a
    // round trip and confuses some small servers.
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        const QByteArray line = headerSafe(name) + ": " + headerSafe(value);
        headers.reset(curl_slist_append(headers.release(), line.constData()));
        hasExpect = hasExpect || name.compare("expect", Qt::CaseInsensitive) == 0;
    }
    if (!hasExpect) {
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(curl);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK &&
        contentType != nullptr) {
        response.contentType = contentType;
    }
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
        response.effectiveUrl = QUrl::fromEncoded(effective);
    }

    if (code == CURLE_OK) {
        return response;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested()) {
        return std::unexpected(Error{Error::Kind::Cancelled, {}});
    }
    if (transfer.tooLarge) {
        return std::unexpected(
            Error{Error::Kind::TooLarge, QStringLiteral("超过 ") + sizeText(request.maxBodyBytes)});
    }
    if (transfer.sinkRefused) {
        return std::unexpected(Error{Error::Kind::SinkRefused, {}});
    }
    QString detail = QString::fromUtf8(errorBuffer);
    if (detail.isEmpty()) {
        detail = QString::fromUtf8(curl_easy_strerror(code));
    }
    return std::unexpected(Error{kindOf(code), detail});
}

} // namespace

std::expected<Response, Error> perform(const Request& request, std::stop_token stop,
                                       const Progress& progress) {
    return run(request, nullptr, std::move(stop), progress);
}

std::expected<Response, Error> stream(const Request& request, const DataSink& sink,
                                      std::stop_token stop, const Progress& progress) {
    return run(request, &sink, std::move(stop), progress);
}

std::expected<std::vector<QByteArray>, Error> LineSplitter::feed(QByteArrayView chunk) {
    const auto tooLong = [this] {
        failed_ = true;
        // An empty carry is also what keeps finish() from yielding anything.
        carry_.clear();
        return std::unexpected(
            Error{Error::Kind::TooLarge, QStringLiteral("单行超过 ") + sizeText(maxLineBytes_)});
    };
    if (failed_) {
        return tooLong();
    }
    // The carry holds no line feed: only the new bytes need searching.
    qsizetype searchFrom = carry_.size();
    carry_.append(chunk);
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype nl = carry_.indexOf('\n', searchFrom); nl >= 0;
         nl = carry_.indexOf('\n', searchFrom)) {
        if (nl - start > maxLineBytes_) {
            return tooLong();
        }
        QByteArray line = carry_.mid(start, nl - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines.push_back(std::move(line));
        start = searchFrom = nl + 1;
    }
    if (carry_.size() - start > maxLineBytes_) {
        return tooLong();
    }
    carry_.remove(0, start);
    return lines;
}

std::vector<QByteArray> LineSplitter::finish() {
    std::vector<QByteArray> lines;
    if (!carry_.isEmpty()) {
        QByteArray line = std::exchange(carry_, {});
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace HttpClient
