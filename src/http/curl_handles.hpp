// Small owners of libcurl handles for the HTTP client, so
// that every early return frees what a request set up. Used by one thread
// at a time each.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tidemark {

struct CurlEasy {
    CURL* handle = curl_easy_init();
    CurlEasy() = default;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    ~CurlEasy() {
        if (handle) curl_easy_cleanup(handle);
    }
};

struct CurlHeaders {
    curl_slist* list = nullptr;
    CurlHeaders() = default;
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;
    ~CurlHeaders() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    }
};

}  // namespace tidemark
