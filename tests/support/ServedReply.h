#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <utility>

// What a loopback handler answers: a status and a body that the test sets
// between requests while the server's threads read them.
class ServedReply {
public:
    void set(int status, std::string body) {
        std::scoped_lock lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string body() const {
        std::scoped_lock lock(mutex_);
        return body_;
    }
    // Answers with both, the body whole and its length announced.
    void answer(httplib::Response& res, const char* contentType) const {
        std::scoped_lock lock(mutex_);
        res.status = status_;
        res.set_content(body_, contentType);
    }

private:
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};
