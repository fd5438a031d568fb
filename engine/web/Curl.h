#pragma once
// Pieces every curl client of the program sets up the same way: the one global init, the transport options
// (redirects, TLS checks, the CA file, timeouts) and the header list. What a finished transfer means is each
// client's own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace engine {

// Safe to call from any thread, any number of times.
void InitCurlOnce();

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Without the spaces, tabs and line ends around it.
std::string_view TrimHttpSpace(std::string_view text);

// Redirects (to http and https only), peer and host checks that have no off switch, the CA file in place of
// the system's authorities when one is given, and the timeouts. `protocols` is curl's list, e.g.
// "http,https". False when curl refused an option.
bool SetTransportOptions(CURL* easy, const char* protocols, const std::string& caFile,
                         int connectTimeoutSeconds, int totalTimeoutSeconds);

bool AppendHeaderLine(curl_slist*& list, const std::string& line);
// One line per header; sets *hasContentType when one of them is Content-Type. False when memory ran out.
bool AppendHeaders(curl_slist*& list, const std::vector<std::pair<std::string, std::string>>& headers,
                   bool* hasContentType);

}  // namespace engine
