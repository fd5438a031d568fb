/*
 * Turns the text and files around an .apk download into checked values. AcceptsStoreUrl judges an
 * address before use; header text becomes a length or a 16-byte Digest, or nothing at all when it
 * is malformed. FileDigest gives the same Digest type for a file's bytes, so the two compare
 * directly, and the cache file name is built from it. The one piece of shared state is a
 * process-wide flag for plain http, atomic so that one thread can set it while another checks an
 * address.
 */
#include "download/apk/ApkPackage.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <vector>

#include <cstring>
#include <fstream>

#include "download/common/UrlParts.h"
#include "frame/script/Variable.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

std::atomic<bool>& AllowPlainHttpSetting() {
    static std::atomic<bool> allow{false};
    return allow;
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Control characters, space and DEL fail. The cast keeps bytes from 0x80 up from comparing as
// negative where char is signed, so they pass on every platform.
bool IsHostChar(char c) {
    return static_cast<unsigned char>(c) > 0x20 && c != 0x7f && c != '\\' && c != '<' && c != '>' &&
           c != '"' && c != '{' && c != '}' && c != '|' && c != '^' && c != '`';
}

// A URL as the reports read it: a scheme starting with a letter, a host, nothing that is no URL character.
bool ParsesAsUrl(std::string_view url, UrlParts& parts) {
    parts = UrlParts::Parse(url);
    if (parts.scheme.empty() || parts.host.empty()) return false;
    const char first = parts.scheme.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (char c : parts.scheme)
        if (!IsSchemeChar(c)) return false;
    // The whole address is tested, not just the host, so a space in the path also refuses it.
    for (char c : url)
        if (!IsHostChar(c)) return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string ApkPackage::PackageVersion(std::string_view version) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // An empty part counts as a part: "1.2." splits into "1", "2" and "", which is three, and
    // gives "1.2.0".
    while (true) {
        const size_t dot = version.find('.', start);
        parts.push_back(
            version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 3) return std::string(version);
    return std::string(parts[0]) + "." + std::string(parts[1]) + ".0";
}

bool ApkPackage::AcceptsStoreUrl(std::string_view url, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    if (url.empty()) return refuse("the store url is empty");
    // The test is case-sensitive and looks at the very end, so "a.APK" and "a.apk?x=1" are both
    // refused.
    if (!url.ends_with(".apk")) return refuse("the store url does not name an .apk package");
    UrlParts parts;
    if (!ParsesAsUrl(url, parts)) return refuse("the store url is not a url");
    if (EqualsIgnoringCase(parts.scheme, "https")) return true;
    if (EqualsIgnoringCase(parts.scheme, "http") && AllowPlainHttp()) return true;
    return refuse("the store url is not https");
}

void ApkPackage::SetAllowPlainHttp(bool allow) {
    AllowPlainHttpSetting() = allow;
}

bool ApkPackage::AllowPlainHttp() {
    return AllowPlainHttpSetting().load();
}

std::optional<int32_t> ApkPackage::ParseContentLength(std::string_view value) {
    if (value.empty()) return std::nullopt;
    // from_chars would take a leading minus, so the digits are checked first and "-5" never
    // reaches it.
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    // Parsed wider than the result so that the limit can be tested: 3000000000 fits here and is
    // then refused, while a number beyond int64 fails in from_chars.
    int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size() ||
        length > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(length);
}

std::optional<ApkPackage::Digest> ApkPackage::ParseContentMd5(std::string_view value) {
    const std::optional<std::string> bytes = QV::UIFramework::DataConverter::FromBase64(value);
    // The size must be settled before the memcpy, which reads exactly 16 bytes.
    if (!bytes || bytes->size() != Digest().size()) return std::nullopt;
    Digest digest;
    std::memcpy(digest.data(), bytes->data(), digest.size());
    return digest;
}

std::optional<ApkPackage::Digest> ApkPackage::FileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string hex;
    try {
        hex = QVFramework::QVUtility::MD5Hash(in);
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
    Digest digest;
    if (hex.size() != digest.size() * 2) return std::nullopt;
    // Two hex digits make one byte: "a0" at offset 2 * i becomes 160 in digest[i].
    for (size_t i = 0; i < digest.size(); ++i) {
        if (std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, digest[i], 16).ec != std::errc())
            return std::nullopt;
    }
    return digest;
}

std::string ApkPackage::Base64(const Digest& digest) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Sixteen bytes make five full groups of three and one byte over. At i = 15 left is 1, so two
    // letters and "==" close the text, 24 characters in all.
    for (size_t i = 0; i < digest.size(); i += 3) {
        const size_t left = digest.size() - i;
        const uint32_t group = (static_cast<uint32_t>(digest[i]) << 16) |
                               (left > 1 ? static_cast<uint32_t>(digest[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint32_t>(digest[i + 2]) : 0);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

std::string ApkPackage::Hex(const Digest& md5) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(md5.size() * 2);
    for (uint8_t byte : md5) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

std::string ApkPackage::FileName(const Digest& md5) {
    return Hex(md5) + ".apk";
}

}  // namespace QVFramework::Download
