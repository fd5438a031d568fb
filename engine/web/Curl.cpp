/*
 * Shared pieces for making a curl request and reading its response head. InitCurlOnce comes before
 * the first handle, SetTransportOptions prepares the handle, and CurlHeaderList owns the header
 * lines to send. On the way back, CurlHeaderReader takes one line at a time and starts its answer
 * afresh at each status line, so after redirects the last response is what remains.
 */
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
    // The sizes are compared first because std::equal reads as many characters of b as a has.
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

bool SetTransportOptions(CURL* e, const std::string& url, const CurlTransport& transport) {
    bool ok = true;
    // One failure sticks: later options are still set, but ok stays false.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, transport.protocols));
    // A server may not send the client anywhere but to http or https, and a request that began on https
    // never continues in the clear.
    const bool secure = url.size() >= 6 && EqualsIgnoreCase(std::string_view(url).substr(0, 6), "https:");
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https"));
    if (transport.followRedirects) {
        set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
        set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects));
    }
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    // Clearing CAPATH as well keeps a default directory of authorities from being accepted
    // alongside the given file.
    if (!transport.caFile.empty()) {
        set(curl_easy_setopt(e, CURLOPT_CAINFO, transport.caFile.c_str()));
        set(curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
    }
    // Without them a peer that accepts and never answers would hold the request for good.
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, transport.connectTimeoutMs));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, transport.totalTimeoutMs));
    // An empty proxy name also overrides the environment's proxy variables.
    if (!transport.useProxy) set(curl_easy_setopt(e, CURLOPT_PROXY, ""));
    return ok;
}

const std::string* HttpAnswer::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name)) return &value;
    return nullptr;
}

bool CurlHeaderReader::Take(std::string_view raw) {
    const std::string_view line = TrimHttpSpace(raw);
    // An empty line ends a header block only once a status line has been seen.
    if (line.empty()) return !statusLine_.empty();
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        statusLine_.assign(line);
        // Drops the status, reason and headers of an earlier response, so a redirect's Location
        // does not show up in the answer that follows it.
        answer_ = {};
        // "HTTP/1.1 206 Partial Content": the code, then the phrase (which may hold spaces, or be missing).
        const auto codeStart = line.find(' ');
        if (codeStart != std::string_view::npos) {
            const std::string_view rest = TrimHttpSpace(line.substr(codeStart + 1));
            const auto codeEnd = rest.find(' ');
            const std::string_view code = rest.substr(0, codeEnd);
            long status = 0;
            // "206" builds up as 2, 20, 206. A character that is no digit turns the value
            // negative, as in "2x6": 2, -1, -4, which is stored as 0 below.
            for (const char c : code)
                status = (c >= '0' && c <= '9' && status < 1000) ? status * 10 + (c - '0') : -1;
            answer_.status = status > 0 ? status : 0;
            if (codeEnd != std::string_view::npos) answer_.reason.assign(TrimHttpSpace(rest.substr(codeEnd)));
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        answer_.headers.emplace_back(std::string(TrimHttpSpace(line.substr(0, colon))),
                                     std::string(TrimHttpSpace(line.substr(colon + 1))));
    }
    return false;
}

bool CurlHeaderReader::Interim(bool followsRedirects) const {
    if (answer_.status >= 100 && answer_.status < 200) return true;
    // A 3xx without Location, such as 304, gives curl nowhere to go and counts as final. Ask only
    // after Take has returned true, since Location may otherwise still be on its way.
    return followsRedirects && answer_.status >= 300 && answer_.status < 400 &&
           answer_.Header("Location") != nullptr;
}

CurlHeaderList::~CurlHeaderList() {
    if (list_ != nullptr) curl_slist_free_all(list_);
}

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
    // Without this test, moving a list onto itself would free the lines it is meant to keep.
    if (this != &other) {
        if (list_ != nullptr) curl_slist_free_all(list_);
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

bool CurlHeaderList::AppendLine(const std::string& line) {
    // On failure curl returns null and leaves the old list intact. The separate variable keeps
    // list_ pointing at it, so it is still freed later.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
}

bool CurlHeaderList::Append(const std::string& name, const std::string& value) {
    // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
    return AppendLine(value.empty() ? name + ";" : name + ": " + value);
}

bool CurlHeaderList::AppendAll(const std::vector<std::pair<std::string, std::string>>& headers,
                               bool* hasContentType) {
    bool ok = true;
    for (const auto& [name, value] : headers) {
        // Only ever set to true, so the caller must start it at false. The scan goes on after a
        // failed append.
        if (hasContentType != nullptr && EqualsIgnoreCase(name, "Content-Type")) *hasContentType = true;
        // After the first failure nothing more is appended, and the lines added before it stay in
        // the list.
        ok = ok && Append(name, value);
    }
    return ok;
}

}  // namespace engine
