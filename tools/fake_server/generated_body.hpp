// A body too large to keep, for the fake servers: `total` spaces made while
// they are sent, in chunks without an announced length, so that the client
// must bound what it reads by itself. `sent` counts the bytes handed to the
// connection, for a test to see how much the client let through.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tidemark {

inline void send_generated(httplib::Response& res, int64_t total, const std::string& type,
                           std::shared_ptr<std::atomic<int64_t>> sent) {
    res.set_chunked_content_provider(type, [total, sent](size_t offset, httplib::DataSink& sink) {
        static const std::string kChunk(64 * 1024, ' ');
        const auto left = total - static_cast<int64_t>(offset);
        if (left <= 0) {
            sink.done();
            return true;
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk.size()));
        *sent += static_cast<int64_t>(n);
        return sink.write(kChunk.data(), n);
    });
}

}  // namespace tidemark
