/*
 * Diverts Qt's process-wide message handler for as long as an object lives, keeping the texts of
 * one category and passing the rest to the handler that was there before. Qt takes a plain
 * function, so the static handler finds its object through a shared pointer, and one mutex guards
 * that pointer and the collected messages.
 */
#pragma once

// Collects what the program writes to one logging category while the object
// lives, from any thread. One capture at a time.
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>
#include <string>

class LogCapture {
public:
    explicit LogCapture(const char* category) : category_(category) {
        std::scoped_lock lock(mutex());
        active() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        // A handler call that was waiting for this lock finds no active capture afterwards and
        // returns without touching the destroyed object.
        std::scoped_lock lock(mutex());
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const {
        std::scoped_lock lock(mutex());
        return messages_;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::scoped_lock lock(mutex());
        LogCapture* capture = active();
        if (capture == nullptr) {
            return;
        }
        // Compares the category's text, not its address; matching messages are not forwarded.
        if (context.category != nullptr && capture->category_ == context.category) {
            capture->messages_.append(text);
        } else if (capture->previous_ != nullptr) {
            capture->previous_(type, context, text);
        }
    }

    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static LogCapture*& active() {
        static LogCapture* instance = nullptr;
        return instance;
    }

    std::string category_;
    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};
