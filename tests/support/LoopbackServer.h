#pragma once

// The one loopback server of the tests, on 127.0.0.1 with a port of the
// system's choosing, serving on its own thread for the life of the object.
// Two ways to run it:
//
// - start(): a real HTTP server (cpp-httplib). Register handlers on `server`
//   first; they can answer with any status, stream, redirect or stall.
// - startRaw(responder): a bare TCP server for what a well-behaved HTTP
//   library will not do: it records each request byte for byte and answers
//   with arbitrary bytes (not HTTP at all, a truncated head), or holds the
//   connection open and silent until stop().
//
// unusedPort() gives an address where nothing listens, for refused
// connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    struct RawReply {
        QByteArray bytes{}; // sent as they are, then the connection closes
        bool hang = false;  // send nothing and keep the connection open until stop()
    };
    using RawResponder = std::function<RawReply(const QByteArray& request)>;

    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server server;

    // Binds and starts serving HTTP; returns false when no port could be bound.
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

    // Binds and starts answering every connection through `responder`, one
    // connection at a time; returns false when no port could be bound.
    bool startRaw(RawResponder responder) {
        responder_ = std::move(responder);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serveRaw(); });
        return true;
    }

    // Stops serving; connections held open by a raw `hang` are closed.
    void stop() {
        if (stopping_.exchange(true)) {
            return;
        }
        server.stop();
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
            std::scoped_lock lock(mutex_);
            for (int fd : open_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

    int port() const { return port_; }

    QUrl url(const QString& path = {}, const QString& host = QStringLiteral("127.0.0.1")) const {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(port_).arg(path));
    }

    // What a raw server was sent, one entry per connection.
    std::vector<QByteArray> requests() {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

    // Connections a raw server is done with: answered, or held until their
    // client hung up.
    int closedConnections() const { return closed_; }

    // A loopback port that was free a moment ago and that nothing listens on.
    static int unusedPort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        int port = 0;
        if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        if (probe >= 0) {
            ::close(probe);
        }
        return port;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        return address;
    }

    void serveRaw() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            {
                std::scoped_lock lock(mutex_);
                open_.push_back(fd);
            }
            const QByteArray request = readRequest(fd);
            {
                std::scoped_lock lock(mutex_);
                requests_.push_back(request);
            }
            const RawReply reply = responder_(request);
            if (reply.hang) {
                char byte = 0;
                while (::recv(fd, &byte, 1, 0) > 0) {
                }
            } else {
                ::send(fd, reply.bytes.constData(), std::size_t(reply.bytes.size()), MSG_NOSIGNAL);
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            std::scoped_lock lock(mutex_);
            std::erase(open_, fd);
            ++closed_;
        }
    }

    // The head and a body of Content-Length bytes.
    static QByteArray readRequest(int fd) {
        QByteArray data;
        char buffer[65536];
        qsizetype wanted = -1;
        while (wanted < 0 || data.size() < wanted) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            data.append(buffer, qsizetype(n));
            const qsizetype headEnd = data.indexOf("\r\n\r\n");
            if (wanted < 0 && headEnd >= 0) {
                qsizetype length = 0;
                for (const QByteArray& line : data.left(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                wanted = headEnd + 4 + length;
            }
        }
        return data;
    }

    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;

    // The raw server's own.
    RawResponder responder_;
    int listener_ = -1;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<QByteArray> requests_;
    std::atomic<int> closed_ = 0;
};
