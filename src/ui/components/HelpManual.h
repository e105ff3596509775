#pragma once

#include <QUrl>

// The help manual's address, which the tray menu, the window keys and the
// panel's more menu all open.
namespace HelpManual {

// `base` with "manual.html" added as its last path segment.
QUrl url(const QUrl& base);
// The same on the service's base address as it is set now.
QUrl url();

} // namespace HelpManual
