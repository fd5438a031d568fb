/*
 * Splits an address by hand into scheme, host and path.
 */
#include "download/common/UrlParts.h"

namespace QVFramework::Download {

UrlParts UrlParts::Parse(std::string_view url) {
    UrlParts parts;
    const size_t schemeEnd = url.find("://");
    // Without "://" the whole text becomes the path, with any query kept.
    if (schemeEnd == std::string_view::npos) {
        parts.path = url.empty() ? "/" : std::string(url);
        return parts;
    }
    parts.scheme = std::string(url.substr(0, schemeEnd));
    std::string_view rest = url.substr(schemeEnd + 3);
    const size_t pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host has colons of its own: "[::1]:80" gives "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        parts.host =
            std::string(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
    } else {
        parts.host = std::string(authority.substr(0, authority.find(':')));
    }
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    // "/a/b?x=1" gives "/a/b"; a bare "?x=1" gives "/".
    path = path.substr(0, path.find_first_of("?#"));
    parts.path = path.empty() ? "/" : std::string(path);
    return parts;
}

}  // namespace QVFramework::Download
