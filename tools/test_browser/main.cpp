// tidemark-test-browser: plays the user's browser for the browser sign-ins.
//
//   tidemark-test-browser ADDRESS
//
// Hands ADDRESS to a process of its own and exits 0 at once, as the
// desktop's opener does when a browser is already running; that process
// fetches ADDRESS with GET, follows every redirect (the last one normally
// leads to the program's listener on 127.0.0.1) and ends: 0 when the last
// page answered 2xx, 1 otherwise. Point TIDEMARK_BROWSER at it. When
// TIDEMARK_TEST_BROWSER_LOG names a file, one line is appended to it for the
// visit: the last address, a tab, the last status, a tab and the page's body
// with line breaks removed, so a test can see what the "browser" was shown.
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tidemark-test-browser ADDRESS\n", stderr);
        return 2;
    }
    const pid_t browser = fork();
    if (browser < 0) return 1;
    if (browser > 0) return 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    if (!curl) return 1;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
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
    log_visit(last ? last : argv[1], status, body);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return done == CURLE_OK && status >= 200 && status < 300 ? 0 : 1;
}
