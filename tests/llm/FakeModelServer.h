#pragma once

#include "support/LoopbackServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback server that speaks the chat-completions protocol
// (".../chat/completions") and Ollama's /api/chat, /api/tags and /api/pull,
// and misbehaves on request: any status, any body, a redirect, a hang, a
// pull stream cut into arbitrary pieces or held between two of them.
class FakeModelServer {
public:
    struct Reply {
        int status = 200;
        std::string body{};
        std::string contentType = "application/json";
        bool hang = false;      // say nothing until the test ends
        std::string location{}; // a redirect target
    };

    struct Seen {
        std::string method;
        std::string path;
        httplib::Headers headers;
        QJsonObject body;
    };

    // Written one by one as a chunked body; `holdMarker` stops the stream
    // until open() is called (or the test ends).
    static constexpr const char* holdMarker = "\x01hold";

    FakeModelServer() {
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            serve(req, res);
        };
        loop.server.Post(R"(.*/chat/completions)", handler);
        loop.server.Post("/api/chat", handler);
        loop.server.Get("/api/tags", handler);
        loop.server.Post("/api/pull", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const Reply reply = next();
            if (reply.status != 200 || reply.hang) {
                respond(reply, res);
                return;
            }
            res.set_chunked_content_provider(
                "application/x-ndjson", [this](size_t, httplib::DataSink& sink) {
                    for (const std::string& piece : pullPieces) {
                        if (piece == holdMarker) {
                            waitFor(opened);
                            continue;
                        }
                        sink.write(piece.data(), piece.size());
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    sink.done();
                    return true;
                });
        });
    }

    ~FakeModelServer() {
        released = true;
        opened = true;
        loop.stop();
    }

    bool start() { return loop.start(); }

    QUrl url(const QString& path = {}, const QString& host = QStringLiteral("127.0.0.1")) const {
        return loop.url(path, host);
    }

    // The reply for every request, unless one is queued.
    void replyWith(Reply reply) {
        std::scoped_lock lock(mutex_);
        default_ = std::move(reply);
    }
    void queue(Reply reply) {
        std::scoped_lock lock(mutex_);
        queued_.push_back(std::move(reply));
    }

    std::vector<Seen> seen() const {
        std::scoped_lock lock(mutex_);
        return seen_;
    }

    void open() { opened = true; }

    std::vector<std::string> pullPieces;
    std::atomic<bool> released{false};
    std::atomic<bool> opened{false};

    // Reply bodies of the two protocols.
    static std::string completion(const QJsonValue& content) {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), content}};
        const QJsonObject choice{{QStringLiteral("index"), 0},
                                 {QStringLiteral("message"), message}};
        return json(QJsonObject{{QStringLiteral("id"), QStringLiteral("x")},
                                {QStringLiteral("choices"), QJsonArray{choice}},
                                {QStringLiteral("usage"), QJsonObject{}}});
    }
    static std::string ollamaChat(const QJsonValue& content) {
        return json(QJsonObject{{QStringLiteral("model"), QStringLiteral("m")},
                                {QStringLiteral("message"),
                                 QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                             {QStringLiteral("content"), content}}},
                                {QStringLiteral("done"), true}});
    }
    static std::string json(const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }

private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        record(req);
        respond(next(), res);
    }

    void record(const httplib::Request& req) {
        std::scoped_lock lock(mutex_);
        seen_.push_back({req.method, req.path, req.headers,
                         QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object()});
    }

    Reply next() {
        std::scoped_lock lock(mutex_);
        if (queued_.empty()) {
            return default_;
        }
        Reply reply = std::move(queued_.front());
        queued_.pop_front();
        return reply;
    }

    void respond(const Reply& reply, httplib::Response& res) {
        if (reply.hang) {
            waitFor(released);
        }
        res.status = reply.status;
        if (!reply.location.empty()) {
            res.set_header("Location", reply.location);
        }
        res.set_content(reply.body, reply.contentType.c_str());
    }

    static void waitFor(const std::atomic<bool>& flag) {
        for (int i = 0; i < 1000 && !flag; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    LoopbackServer loop;
    mutable std::mutex mutex_;
    Reply default_{};
    std::deque<Reply> queued_;
    std::vector<Seen> seen_;
};
