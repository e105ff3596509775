#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The help manual's address, which the tray menu, the window keys and the
// panel's more menu all open. A build without a service has no manual: its
// entries say so and are disabled, and the keys open nothing.
namespace HelpManual {

// `base` with "manual.html" added as its last path segment.
QUrl url(const QUrl& base);
// The same on the service's base address as it is set now; none when no
// service is configured.
std::optional<QUrl> url();

// A menu entry's title: `title` ("Quillmere 使用手册…") while there is a
// manual, else the title without its dots and with a note that there is none.
QString entryTitle(const QString& title, bool available);

} // namespace HelpManual
