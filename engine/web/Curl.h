#pragma once
// How every curl client of the program sets up a transfer the same way: the one global init, the transport
// options (schemes, redirects, TLS checks, the CA file, time-outs), header lists and the reading of header
// lines. What a finished transfer means is each client's own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace engine {

// Safe to call from any thread, any number of times; before the first handle is made.
void InitCurlOnce();

struct CurlTransport {
    const char* protocols = "http,https";  // curl's list of the schemes the URL may have
    // Up to 10, and only to http or https URLs; from an https URL only to https ones.
    bool followRedirects = false;
    // PEM authorities that peers are checked against instead of the system's
    // (engine::HttpSettings::CaFile()); empty: the system's.
    std::string caFile;
    long connectTimeoutMs = 0;  // until the connection (with TLS) is made; 0: curl's own limit
    long totalTimeoutMs = 0;    // the whole transfer; 0: none
    bool useProxy = true;       // false: straight to the server, whatever proxy the environment names
};

// Sets the URL and the transport on an easy handle, with no signals. Both come together because where a
// redirect may lead depends on the URL's scheme. Peer and host name checks are always on: there is no switch
// to turn them off. False when curl refused an option.
bool SetTransportOptions(CURL* easy, const std::string& url, const CurlTransport& transport);

// A request's header lines, as curl takes them (CURLOPT_HTTPHEADER). Keep it alive as long as the easy handle
// that points at it.
class CurlHeaderList {
  public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(CurlHeaderList&& other) noexcept;
    CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // A line as curl reads it ("Name: value"; "Name:" removes a header curl would add). False, the list as it
    // was, when memory ran out.
    bool AppendLine(const std::string& line);
    // "Name: value"; an empty value goes out empty.
    bool Append(const std::string& name, const std::string& value);
    // One line per header; sets *hasContentType when one of them is Content-Type.
    bool AppendAll(const std::vector<std::pair<std::string, std::string>>& headers, bool* hasContentType);

    // Null while empty.
    curl_slist* Get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// A response as its header lines tell it: the final response's status, reason phrase and headers.
struct HttpAnswer {
    long status = 0;     // 0: no response came
    std::string reason;  // the status line's reason phrase; empty when the server sent none
    std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in the order received

    // The first header of that name, in any case; null when missing.
    const std::string* Header(std::string_view name) const;
};

// Reads the header lines curl hands a CURLOPT_HEADERFUNCTION, one call per line. A redirect or an interim
// 1xx response starts a new answer: only the final response's lines remain.
class CurlHeaderReader {
  public:
    // True when the line ends a response's header block (the empty line).
    bool Take(std::string_view line);
    // True when that block belongs to a response curl goes on from: an interim 1xx, or a redirect it follows.
    bool Interim(bool followsRedirects) const;

    const HttpAnswer& Answer() const { return answer_; }
    HttpAnswer TakeAnswer() { return std::move(answer_); }
    // The status line as received ("HTTP/1.1 404 Not Found"); empty before the first.
    const std::string& StatusLine() const { return statusLine_; }

  private:
    HttpAnswer answer_;
    std::string statusLine_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Without the spaces, tabs and line ends around it (a header line as curl hands it over).
std::string_view TrimHttpSpace(std::string_view text);

}  // namespace engine
