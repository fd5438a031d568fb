/*
 * Runs one blocking libcurl request and gathers all it yields in a Fetched: the transfer result,
 * the status, the headers in arrival order and the body. Fetch sets the handle up from
 * FetchOptions and hands both collector callbacks a pointer to its local result, which they fill
 * while curl_easy_perform runs. A transport failure shows in the code field, not as an exception.
 */
#pragma once
// Plain libcurl requests for the content peer's tests: nothing of the client's HTTP code.

#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace contentserver::test {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the header, or "(none)".
    std::string Header(const std::string& name) const {
        // The comparison ignores case, so "content-range" finds "Content-Range"; of repeated
        // headers the first one received wins.
        for (const auto& [key, value] : headers)
            if (curl_strequal(key.c_str(), name.c_str())) return value;
        return "(none)";
    }
};

struct FetchOptions {
    std::string method = "GET";
    std::string range;  // the Range header's value; empty: none
    std::string caFile;
    std::string body;  // sent as a POST when not empty
    long timeoutMs = 20000;
};

// libcurl may deliver a body in several pieces, so each is appended. Returning anything but the
// full byte count would make libcurl abort the transfer.
inline size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Fetched*>(user)->body.append(data, size * count);
    return size * count;
}

inline size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const auto colon = line.find(':');
    // The status line and the blank line that ends the headers have no colon and are dropped here.
    if (colon != std::string::npos) {
        size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ') ++value;
        static_cast<Fetched*>(user)->headers.emplace_back(line.substr(0, colon), line.substr(value));
    }
    return size * count;
}

// With `easy`, reuses that handle (and its connection); else a handle of its own.
inline Fetched Fetch(const std::string& url, const FetchOptions& o = {}, CURL* easy = nullptr) {
    CURL* curl = easy != nullptr ? easy : curl_easy_init();
    Fetched out;
    curl_slist* list = nullptr;
    if (!o.range.empty()) list = curl_slist_append(list, ("Range: " + o.range).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // An empty proxy string also overrides proxy environment variables, so loopback requests go
    // direct.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, o.timeoutMs);
    if (!o.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, o.caFile.c_str());
    if (o.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (!o.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, o.body.c_str());
    } else {
        // On a reused handle this also undoes an earlier HEAD or POST.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    out.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    // A reused handle would otherwise keep a pointer to the list freed next.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    if (easy == nullptr) curl_easy_cleanup(curl);
    return out;
}

}  // namespace contentserver::test
