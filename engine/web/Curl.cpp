#include "engine/web/Curl.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace engine {

namespace {
constexpr long kMaxRedirects = 10;
}

void InitCurlOnce() {
    static std::once_flag once;
    // Never cleaned up: other threads of the process may still use curl at exit.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimHttpSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SetTransportOptions(CURL* e, const char* protocols, const std::string& caFile, int connectTimeoutSeconds,
                         int totalTimeoutSeconds) {
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols));
    // A server may not send the client anywhere but to http or https.
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!caFile.empty()) {
        set(curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str()));
        set(curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    }
    // Without them a peer that accepts and never answers would hold the request for good.
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutSeconds) * 1000L));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutSeconds) * 1000L));
    return ok;
}

bool AppendHeaderLine(curl_slist*& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
}

bool AppendHeaders(curl_slist*& list, const std::vector<std::pair<std::string, std::string>>& headers,
                   bool* hasContentType) {
    bool ok = true;
    for (const auto& [name, value] : headers) {
        if (hasContentType != nullptr && EqualsIgnoreCase(name, "Content-Type")) *hasContentType = true;
        // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
        ok = ok && AppendHeaderLine(list, value.empty() ? name + ";" : name + ": " + value);
    }
    return ok;
}

}  // namespace engine
