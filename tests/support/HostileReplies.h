#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>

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

} // namespace HostileReplies
