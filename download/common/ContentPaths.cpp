/*
 * Decides by text alone whether a name or version may become part of a path; the file system is
 * not asked, so links are not noticed here. StaysInsideRoot is the base rule, and PathInsideRoot
 * joins only names that pass it. BelowRoot goes the other way and strips a root from a path.
 */
#include "download/common/ContentPaths.h"

#include <algorithm>

namespace QVFramework::Download {

bool StaysInsideRoot(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // The explicit length 2 keeps the NUL in the search set; without it the literal would end at
    // the backslash.
    if (path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return false;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return false;
    size_t start = 0;
    // The bound includes path.size() so that a trailing slash is caught: "a/" leaves start at 2,
    // the step there is empty and the path is refused.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string UnsafeNameMessage(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "Unsafe resource name '";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A newline (0x0a) comes out as \x0a, while bytes from 0x80 up pass unchanged, which keeps
        // UTF-8 names readable.
        if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        } else {
            text += c;
        }
    }
    text += "'.";
    return text;
}

bool IsVersionFolderName(std::string_view version) {
    if (version.empty() || version == "." || version == "..") return false;
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::optional<std::string_view> BelowRoot(std::string_view path, std::string_view root) {
    // The slash test stops sibling names: with root "/data", "/database/x" has 'b' at index 5 and
    // is refused.
    if (root.empty() || path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/')
        return std::nullopt;
    return path.substr(root.size() + 1);
}

std::optional<std::string> PathInsideRoot(std::string_view root, std::string_view name) {
    if (root.empty() || !StaysInsideRoot(name)) return std::nullopt;
    // Plain steps only, none of them "." or "..": the joined path cannot climb above the root, so its
    // normalised form lies below the normalised root by construction.
    std::string joined;
    joined.reserve(root.size() + 1 + name.size());
    joined += root;
    joined += '/';
    joined += name;
    return joined;
}

}  // namespace QVFramework::Download
