#pragma once
// The parts of a content-server address the reports carry: scheme, host (without port) and path.

#include <string>
#include <string_view>

namespace QVFramework::Download {

struct UrlParts {
    std::string scheme;  // "http"; empty without "://"
    std::string host;    // "cdn.test"; empty without "://"
    std::string path;    // "/a/b"; "/" when the address has none

    static UrlParts Parse(std::string_view url);
};

}  // namespace QVFramework::Download
