#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

// Reply bodies of servers that do not stop: handlers for a LoopbackServer.
namespace HostileReplies {

// A chunked body of `block` over and over, with no length announced, until
// the client hangs up. Bounded all the same (16 GiB or a minute), so a
// client that never gives up cannot keep a test running for ever.
inline void endless(httplib::Response& res, std::string block,
                    const char* contentType = "application/octet-stream") {
    const auto began = std::chrono::steady_clock::now();
    res.set_chunked_content_provider(
        contentType, [block = std::move(block), began,
                      sent = std::int64_t(0)](size_t, httplib::DataSink& sink) mutable {
            if (sent > (std::int64_t(16) << 30) ||
                std::chrono::steady_clock::now() - began > std::chrono::minutes(1)) {
                sink.done();
                return true;
            }
            if (!sink.write(block.data(), block.size())) {
                return false;
            }
            sent += std::int64_t(block.size());
            return true;
        });
}

// A body that comes a byte at a time: never silent for long, never done.
struct Trickle {
    size_t announced = 0; // the length the reply claims
    std::string first{};  // sent at once, before the trickle
    char byte = 'x';      // then this, one each period
    std::chrono::milliseconds period{20};
    const char* contentType = "application/octet-stream";
};
// Asks `more` after each write whether to go on; the test lets go through it.
inline void trickle(httplib::Response& res, Trickle how, std::function<bool()> more) {
    const size_t announced = how.announced;
    const char* contentType = how.contentType;
    res.set_content_provider(announced, contentType,
                             [how = std::move(how), more = std::move(more)](
                                 size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0 && !how.first.empty()) {
                                     sink.write(how.first.data(), how.first.size());
                                 } else {
                                     std::this_thread::sleep_for(how.period);
                                     sink.write(&how.byte, 1);
                                 }
                                 return more();
                             });
}

} // namespace HostileReplies
