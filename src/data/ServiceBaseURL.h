#pragma once

#include <QUrl>

#include <optional>

// The base address of the maker's web service, from the preference
// "qmServiceBaseURL" or the built-in default. Never ends in "/".
namespace ServiceBaseURL {

inline constexpr const char* preferenceKey = "qmServiceBaseURL";
inline constexpr const char* loopbackFallback = "http://127.0.0.1:8787";

// The built-in site root, used when the preference is absent or blank.
QString builtInDefault();

// The normalised stored (or built-in) address, or none when it is not a
// usable absolute URL with a host.
std::optional<QUrl> vendorServiceBaseURL();

// vendorServiceBaseURL(), or the loopback fallback.
QUrl serviceBaseURL();

// Whether this build (or the preference) names a service at all. A build
// made without one carries the placeholder of the reserved ".invalid" top
// level domain (RFC 2606), which can never resolve, or an empty default. Then
// there is no update service and no online manual: callers say so instead of
// sending requests that must fail or opening a page that cannot exist.
bool isConfigured();
// The same rule for a given address and raw values.
bool isPlaceholder(const QUrl& url);

// The normalisation itself, on a given raw value (exposed for callers that
// hold a value rather than the preference).
std::optional<QUrl> normalize(const QString& raw);

} // namespace ServiceBaseURL
