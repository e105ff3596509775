/*
 * Passes each opening request on to the shared desktop port, whose success flag is dropped.
 */
#include "app/DesktopLinks.h"

#include "app/DesktopPort.h"

DesktopLinks::DesktopLinks(std::shared_ptr<DesktopPort> desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)) {}

DesktopLinks::~DesktopLinks() = default;

void DesktopLinks::open(const QUrl& url) {
    if (desktop_) {
        desktop_->open(url);
    }
}
