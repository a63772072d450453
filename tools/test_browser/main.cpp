// tidemark-test-browser: plays the user's browser for the browser sign-ins.
//
//   tidemark-test-browser ADDRESS
//
// Hands ADDRESS to a process of its own and exits 0 at once, as the
// desktop's opener does when a browser is already running; that process
// reads ADDRESS when it is a file: page that forwards elsewhere (the
// program's sign-in page) and goes on to where its refresh points, fetches
// the address with GET, follows every redirect (the last one normally
// leads to the program's listener on 127.0.0.1) and ends: 0 when the last
// page answered 2xx, 1 otherwise. Point TIDEMARK_BROWSER at it. When
// TIDEMARK_TEST_BROWSER_LOG names a file, one line is appended to it for the
// visit: the last address, a tab, the last status, a tab and the page's body
// with line breaks removed, so a test can see what the "browser" was shown.
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void log_visit(const std::string& address, long status, std::string body) {
    const char* path = std::getenv("TIDEMARK_TEST_BROWSER_LOG");
    if (!path || !*path) return;
    for (char& c : body)
        if (c == '\n' || c == '\r') c = ' ';
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\t%ld\t%s\n", address.c_str(), status, body.c_str());
        std::fclose(f);
    }
}

// The file a file: address names, its "%XX" escapes decoded.
std::string file_path(const std::string& address) {
    std::string path;
    for (size_t i = std::string("file://").size(); i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size()) {
            path += static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += address[i];
        }
    }
    return path;
}

// Where a page's refresh goes, its attribute escapes undone; empty if none.
std::string refresh_target(const std::string& page) {
    const size_t start = page.find("url=");
    if (start == std::string::npos) return {};
    const size_t end = page.find('"', start);
    std::string target = page.substr(start + 4, end - start - 4);
    const std::pair<const char*, const char*> escapes[] = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [from, to] : escapes) {
        for (size_t at = 0; (at = target.find(from, at)) != std::string::npos; at += 1)
            target.replace(at, std::string(from).size(), to);
    }
    return target;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tidemark-test-browser ADDRESS\n", stderr);
        return 2;
    }
    const pid_t browser = fork();
    if (browser < 0) return 1;
    if (browser > 0) return 0;
    std::string address = argv[1];
    if (address.starts_with("file://")) {
        std::ifstream in(file_path(address));
        std::stringstream page;
        page << in.rdbuf();
        address = refresh_target(page.str());
        if (address.empty()) {
            log_visit(argv[1], 0, "no forwarding page");
            return 1;
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    if (!curl) return 1;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Tests only ever browse loopback addresses; a proxy in the environment
    // must not catch them.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode done = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* last = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last);
    if (done != CURLE_OK) {
        std::fprintf(stderr, "tidemark-test-browser: %s\n", curl_easy_strerror(done));
        body = curl_easy_strerror(done);
    }
    log_visit(last ? last : address, status, body);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return done == CURLE_OK && status >= 200 && status < 300 ? 0 : 1;
}
