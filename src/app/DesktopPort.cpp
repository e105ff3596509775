/*
 * Carries the port's two calls to Qt's clipboard and URL opener, in a class visible here alone.
 * Without a clipboard the text to copy is silently dropped.
 */
#include "app/DesktopPort.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace {

class QtDesktop final : public DesktopPort {
public:
    void copyText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(text);
        }
    }
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<DesktopPort> DesktopPort::live() {
    return std::make_shared<QtDesktop>();
}
