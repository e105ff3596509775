// Every text the user reads about a failed exchange with a server: one place,
// so that the speech-endpoint test, the AI test, the update check, the model
// download, Ollama and the remote recogniser all say the same thing for the
// same failure. libcurl's own (English) message is kept as detail, in
// parentheses once, never as the sentence itself.
#include "platform/HttpClient.h"

namespace HttpClient {

namespace {

struct Wording {
    QString reason; // what happened, a few words
    QString advice; // what to check; empty when there is nothing to say
    bool showsDetail = true;
    // The detail is the user's words, not libcurl's.
    bool detailIsPlain = false;
};

Wording wordingOf(Error::Kind kind) {
    using Kind = Error::Kind;
    switch (kind) {
    case Kind::Cancelled:
        return {QStringLiteral("已取消"), {}, false};
    case Kind::TimedOut:
        return {QStringLiteral("连接超时"),
                QStringLiteral("服务器长时间没有响应，请稍后再试或检查网络")};
    case Kind::UnsupportedURL:
        return {QStringLiteral("地址无效"), QStringLiteral("只支持 http:// 或 https:// 开头的地址"),
                false};
    case Kind::CannotConnect:
        return {QStringLiteral("服务器拒绝连接"),
                QStringLiteral("请确认服务已启动、地址和端口无误")};
    case Kind::NameNotResolved:
        return {QStringLiteral("无法解析服务器域名"),
                QStringLiteral("请检查地址是否拼写正确、网络是否可用")};
    case Kind::TLS:
        return {QStringLiteral("TLS 安全连接失败"),
                QStringLiteral("请确认地址应为 http 还是 https、服务器证书是否有效")};
    case Kind::BadReply:
        return {QStringLiteral("服务器的回复不是有效的 HTTP 响应"),
                QStringLiteral("请确认地址指向的是正确的服务")};
    case Kind::SinkRefused:
        return {QStringLiteral("数据写入失败"), {}, false};
    case Kind::TooLarge:
        // The detail is the limit, in the user's words ("超过 4 MB").
        return {QStringLiteral("服务器返回的数据过大"), {}, true, true};
    case Kind::Transport:
        break;
    }
    return {QStringLiteral("连接意外中断"), QStringLiteral("请稍后再试")};
}

// libcurl's messages are one line; a stray line break would still start a
// line of its own in a label or the log.
QString detailOf(const Error& error) {
    return error.detail.simplified();
}

} // namespace

QString Error::description() const {
    const Wording wording = wordingOf(kind);
    QString text = wording.reason;
    if (!wording.advice.isEmpty()) {
        text += QStringLiteral("，") + wording.advice;
    }
    if (const QString detail = detailOf(*this); wording.showsDetail && !detail.isEmpty()) {
        text += QStringLiteral("（") + detail + QStringLiteral("）");
    }
    return text;
}

QString Error::reason() const {
    const Wording wording = wordingOf(kind);
    if (const QString detail = detailOf(*this); wording.showsDetail && !detail.isEmpty()) {
        return wording.reason + QStringLiteral("：") + detail;
    }
    return wording.reason;
}

QString Error::summary() const {
    const Wording wording = wordingOf(kind);
    if (wording.detailIsPlain) {
        return reason();
    }
    return wording.reason;
}

QString Error::technicalDetail() const {
    const Wording wording = wordingOf(kind);
    if (!wording.showsDetail || wording.detailIsPlain) {
        return {};
    }
    return detailOf(*this);
}

QString statusText(int status) {
    const QString code = QStringLiteral("HTTP %1：").arg(status);
    switch (status) {
    case 0:
        return QStringLiteral("服务器的回复不是 HTTP 响应");
    case 401:
        return code + QStringLiteral("鉴权失败，请检查 API Key");
    case 403:
        return code + QStringLiteral("没有访问权限，请检查 API Key 的权限或账户状态");
    case 404:
        return code + QStringLiteral("地址或模型不存在，请检查接口地址与模型名称");
    case 429:
        return code + QStringLiteral("请求过于频繁或额度已用完，请稍后再试");
    default:
        break;
    }
    if (status >= 400 && status <= 499) {
        return code + QStringLiteral("请求被服务器拒绝");
    }
    if (status >= 500 && status <= 599) {
        return code + QStringLiteral("服务器内部出错，请稍后再试");
    }
    return code + QStringLiteral("服务器返回了意外的状态");
}

QString sizeText(std::int64_t bytes) {
    constexpr std::int64_t kib = 1024;
    constexpr std::int64_t mib = 1024 * kib;
    if (bytes >= mib && bytes % mib == 0) {
        return QStringLiteral("%1 MB").arg(bytes / mib);
    }
    if (bytes >= kib && bytes % kib == 0) {
        return QStringLiteral("%1 KB").arg(bytes / kib);
    }
    return QStringLiteral("%1 字节").arg(bytes);
}

} // namespace HttpClient
