#pragma once

// A bare TCP server on 127.0.0.1 for what a well-behaved HTTP library will
// not do: record a request byte for byte, answer with arbitrary bytes, drop
// the connection, or never answer at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RawHttpServer {
public:
    struct Reply {
        QByteArray bytes{}; // sent as they are, then the connection closes
        bool hang = false;  // send nothing and keep the connection open until stop()
    };
    using Responder = std::function<Reply(const QByteArray& request)>;

    explicit RawHttpServer(Responder responder) : responder_(std::move(responder)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawHttpServer() { stop(); }

    void stop() {
        if (stopping_.exchange(true)) {
            return;
        }
        ::shutdown(listener_, SHUT_RDWR);
        {
            std::scoped_lock lock(mutex_);
            for (int fd : open_) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }

    int port() const { return port_; }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    std::vector<QByteArray> requests() {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

private:
    void serve() {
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
            const Reply reply = responder_(request);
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

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<QByteArray> requests_;
};
