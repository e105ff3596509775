// The update service's configuration document and the download address.
// Laws: an accepted manifest names an absolute http(s) address with a host,
// and only well-formed digests and sizes; an address that is not written as
// an absolute http(s) one always stays on the service's own host.
#include "FuzzSupport.h"

#include "update/AppUpdateService.h"

namespace {

const QUrl base(QStringLiteral("https://updates.example.com/quillmere"));

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto manifest = AppUpdateService::parseManifest(bytes, base)) {
        FUZZ_CHECK(isWebAddress(manifest->downloadURL));
        FUZZ_CHECK(!manifest->fullDownloadURL || isWebAddress(*manifest->fullDownloadURL));
        if (manifest->expectedSHA256) {
            FUZZ_CHECK(manifest->expectedSHA256->size() == 64);
            FUZZ_CHECK(*manifest->expectedSHA256 == manifest->expectedSHA256->toLower());
        }
        FUZZ_CHECK(!manifest->expectedSize || *manifest->expectedSize >= 1);
        // The file name a version gets never leaves its folder.
        const QString name = AppUpdateService::downloadFileName(manifest->version);
        FUZZ_CHECK(!name.contains(QLatin1Char('/')));
    }

    const QString text = QString::fromUtf8(bytes);
    if (const auto url = AppUpdateService::resolveDownloadURL(text, base)) {
        FUZZ_CHECK(isWebAddress(*url));
        const QString trimmed = text.trimmed();
        if (!trimmed.startsWith(QLatin1String("https://")) &&
            !trimmed.startsWith(QLatin1String("http://"))) {
            FUZZ_CHECK(url->scheme() == base.scheme());
            FUZZ_CHECK(url->host() == base.host());
            FUZZ_CHECK(url->port() == base.port());
            FUZZ_CHECK(url->userInfo().isEmpty());
        }
    }
    return 0;
}
