/*
 * Reads the lobby's launch arguments and builds the strings the client uses with it. The resulting
 * port and id can feed LobbyUrl, which escapes the id. Nothing here keeps state.
 */
#include "platform/qqgames/LobbyCommands.h"

#include <charconv>
#include <stdexcept>

namespace QV::NativeCore {

namespace {

// Plain ASCII ranges, so the result does not depend on the locale.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// Resumes at the place of the last removal. The text to remove must not be empty, or the loop
// would never end.
std::string RemoveAll(std::string text, std::string_view what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// Gathers digits from anywhere in the text: "port=8080" gives 8080. No digits, or a number too
// large for int32_t, gives 0.
int32_t DigitsOf(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    int32_t port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() ? port : 0;
}

}  // namespace

std::string EscapeDataString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // A signed char above 0x7F would give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out += ch;
        } else {
            // '/' is 0x2F and becomes "%2F".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string LobbyUrl(int32_t port, std::string_view openid) {
    return "ws://127.0.0.1:" + std::to_string(port) + "/websocket/" + EscapeDataString(openid);
}

bool ProcessAllowed(std::string_view exeName, const std::vector<std::string>& allowed) {
    // These names are refused even if the list contains them; the colon rules out drive prefixes.
    if (exeName.empty() || exeName == "." || exeName == ".." ||
        exeName.find_first_of("/\\:") != std::string_view::npos)
        return false;
    for (const std::string& name : allowed)
        if (name == exeName) return true;
    return false;
}

QQGamesLaunchArguments QQGamesLaunchArguments::Read(const std::string& commandLine,
                                                    const std::vector<std::string>& args) {
    if (commandLine.empty()) throw std::runtime_error("CommandLine is null");
    QQGamesLaunchArguments result;
    // One argument may match several rules; each rule is checked on its own.
    for (const std::string& arg : args) {
        if (arg.find("port") != std::string::npos) result.Port = DigitsOf(arg);
        if (arg.find("id=") != std::string::npos) result.Id = RemoveAll(arg, "id=");
        // Tested as a prefix, because "pfkey=" also contains "key=".
        if (arg.rfind("key=", 0) == 0) result.Key = RemoveAll(arg, "key=");
        if (arg.find("pfkey=") != std::string::npos) result.Pfkey = RemoveAll(arg, "pfkey=");
    }
    return result;
}

}  // namespace QV::NativeCore
