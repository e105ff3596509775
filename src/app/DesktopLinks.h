#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class DesktopPort;

// The desktop's opener of files and addresses, for the views that open one
// (the data folder, the term list's file). Without a desktop (no display)
// nothing opens. Owned by the application state; main thread only.
class DesktopLinks final : public QObject {
    Q_OBJECT

public:
    explicit DesktopLinks(std::shared_ptr<DesktopPort> desktop, QObject* parent = nullptr);
    ~DesktopLinks() override;

    // Opens a file, a folder or an address in its default application.
    Q_INVOKABLE void open(const QUrl& url);

private:
    const std::shared_ptr<DesktopPort> desktop_;
};
