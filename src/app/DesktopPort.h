#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// The clipboard and the desktop's opener of files and addresses.
class DesktopPort {
public:
    virtual ~DesktopPort() = default;
    virtual void copyText(const QString& text) = 0;
    // Opens a file or an address in its default application.
    virtual bool open(const QUrl& url) = 0;

    // QClipboard and QDesktopServices; needs a QGuiApplication.
    static std::shared_ptr<DesktopPort> live();
};
