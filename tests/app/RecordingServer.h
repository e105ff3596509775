#pragma once

#include "support/LoopbackServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server whose handlers the test registers on `loop.server`;
// handlers call record() so the test can see what arrived, and may hold
// their answer until release() (or the end of the test, at the latest
// after `longestHold`).
class RecordingServer {
public:
    struct Exchange {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;

        QJsonObject json() const {
            return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        }
        std::string header(const char* name) const {
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    static constexpr std::chrono::seconds longestHold{20};

    ~RecordingServer() {
        release();
        loop.stop();
    }

    bool start() { return loop.start(); }
    QUrl url(const QString& path = {}) const { return loop.url(path); }

    void record(const httplib::Request& request) {
        std::scoped_lock lock(mutex_);
        seen_.push_back({request.method, request.path, request.headers, request.body});
    }

    std::vector<Exchange> seen() const {
        std::scoped_lock lock(mutex_);
        return seen_;
    }

    // For handlers: returns once the test releases them.
    void hold() const {
        const auto until = std::chrono::steady_clock::now() + longestHold;
        while (!released_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void release() { released_ = true; }
    bool released() const { return released_; }

    // An address where nothing listens: a server started and stopped again.
    static QUrl deadAddress(const QString& path = {}) {
        LoopbackServer closed;
        closed.start();
        const QUrl url = closed.url(path);
        closed.stop();
        return url;
    }

    LoopbackServer loop;

private:
    mutable std::mutex mutex_;
    std::vector<Exchange> seen_;
    std::atomic<bool> released_{false};
};

// Reply bodies of the protocols spoken here.
namespace Replies {

inline std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string completion(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    return json({{QStringLiteral("id"), QStringLiteral("x")},
                 {QStringLiteral("choices"),
                  QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                         {QStringLiteral("message"), message}}}}});
}

inline std::string ollamaChat(const QString& content) {
    return json({{QStringLiteral("model"), QStringLiteral("m")},
                 {QStringLiteral("message"),
                  QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}}},
                 {QStringLiteral("done"), true}});
}

inline std::string ollamaTags(const QStringList& names) {
    QJsonArray models;
    for (const QString& name : names) {
        models.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), 1}});
    }
    return json({{QStringLiteral("models"), models}});
}

} // namespace Replies
