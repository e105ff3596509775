// Views in tests draw offscreen with the software renderer in the light
// appearance, whatever the machine's display and desktop say; set before
// main makes the application.
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool offscreenViews = [] {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qputenv("QT_QUICK_BACKEND", QByteArray("software"));
    qputenv("QUILLMERE_APPEARANCE", QByteArray("light"));
    return true;
}();

} // namespace
