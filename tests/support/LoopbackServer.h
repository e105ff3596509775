#pragma once

#include <httplib.h>

#include <QString>
#include <QUrl>

#include <chrono>
#include <thread>

// An HTTP server on 127.0.0.1 with a port of the system's choosing, running on
// its own thread for the life of the object. Tests register handlers on
// `server` before calling start().
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server server;

    // Binds and starts serving; returns false when no port could be bound.
    bool start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            return false;
        }
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void stop() {
        server.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    int port() const { return port_; }

    QUrl url(const QString& path = {}, const QString& host = QStringLiteral("127.0.0.1")) const {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port_).arg(path));
    }

private:
    int port_ = 0;
    std::thread thread_;
};
