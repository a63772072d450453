#include "fake_server/update_feed.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_server/generated_body.hpp"

namespace tidemark {

struct FakeUpdateFeed::Impl {
    struct Entry {
        int status = 200;
        std::string body;
        std::optional<size_t> cut_at;
        bool slowly = false;
        int64_t generated = 0;
    };

    explicit Impl(const std::string& cert, const std::string& key)
        : server(cert.c_str(), key.c_str()) {}

    httplib::SSLServer server;
    std::thread listener;
    std::string base;
    mutable std::mutex mu;
    std::map<std::string, Entry> entries;
    std::vector<FeedRequest> received;
    std::shared_ptr<std::atomic<int64_t>> generated_sent =
        std::make_shared<std::atomic<int64_t>>(0);

    void handle(const httplib::Request& req, httplib::Response& res) {
        Entry entry;
        {
            std::lock_guard lock(mu);
            received.push_back(
                {req.path, req.get_header_value("Accept"), req.get_header_value("User-Agent")});
            auto it = entries.find(req.path);
            if (it == entries.end()) {
                res.status = 404;
                return;
            }
            entry = it->second;
        }
        res.status = entry.status;
        if (entry.generated > 0) {
            send_generated(res, entry.generated, "application/json", generated_sent);
            return;
        }
        if (entry.slowly) {
            auto body = std::make_shared<std::string>(std::move(entry.body));
            res.set_content_provider(
                body->size(), "application/octet-stream",
                [body](size_t offset, size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    const size_t n = std::min<size_t>(32, body->size() - offset);
                    return sink.is_writable() && sink.write(body->data() + offset, n);
                });
            return;
        }
        if (!entry.cut_at) {
            res.set_content(entry.body, "application/octet-stream");
            return;
        }
        const size_t total = entry.body.size();
        const size_t cut = std::min(*entry.cut_at, total);
        auto body = std::make_shared<std::string>(std::move(entry.body));
        res.set_content_provider(total, "application/octet-stream",
                                 [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= cut) return false;  // drops the connection
                                     sink.write(body->data() + offset, cut - offset);
                                     return true;
                                 });
    }
};

FakeUpdateFeed::FakeUpdateFeed(const std::string& cert_file, const std::string& key_file)
    : impl_(std::make_unique<Impl>(cert_file, key_file)) {
    if (!impl_->server.is_valid()) throw std::runtime_error("the feed's certificate is not usable");
    impl_->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    });
    const int port = impl_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("the feed could not bind a port");
    impl_->base = "https://127.0.0.1:" + std::to_string(port);
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    // httplib's stop() does nothing until the accept loop runs.
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateFeed::~FakeUpdateFeed() {
    impl_->server.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

const std::string& FakeUpdateFeed::base() const { return impl_->base; }

void FakeUpdateFeed::serve(const std::string& path, int status, std::string body,
                           std::optional<size_t> cut_at) {
    std::lock_guard lock(impl_->mu);
    impl_->entries[path] = {status, std::move(body), cut_at};
}

void FakeUpdateFeed::serve_slowly(const std::string& path, std::string body) {
    std::lock_guard lock(impl_->mu);
    impl_->entries[path] = {200, std::move(body), std::nullopt, true};
}

void FakeUpdateFeed::serve_generated(const std::string& path, int64_t bytes) {
    std::lock_guard lock(impl_->mu);
    impl_->entries[path] = {200, "", std::nullopt, false, bytes};
}

int64_t FakeUpdateFeed::generated_bytes_sent() const { return impl_->generated_sent->load(); }

std::vector<FeedRequest> FakeUpdateFeed::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->received;
}

}  // namespace tidemark
