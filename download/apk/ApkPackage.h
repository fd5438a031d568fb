#pragma once
// What the application-package update checks before it fetches anything: the package version shown for a
// version record, whether a store address may be downloaded at all, the header values it trusts, and the
// package's file name in "apkCache".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QVFramework::Download {

class ApkPackage {
  public:
    using Digest = std::array<uint8_t, 16>;

    ApkPackage() = delete;

    // The version with its third part made "0": "3.10.250" and "3.10.250.7" give "3.10.0"; fewer than three
    // parts stay as they are.
    static std::string PackageVersion(std::string_view version);

    // Whether the address names a package this client may download: not empty, ending in ".apk", a URL with
    // a scheme and a host, and https unless plain http is allowed (SetAllowPlainHttp). When not, why says
    // which of these failed.
    static bool AcceptsStoreUrl(std::string_view url, std::string* why = nullptr);
    // The package setting download.allowPlainHttpPackage (tests); off by default.
    static void SetAllowPlainHttp(bool allow);
    static bool AllowPlainHttp();

    // A Content-Length value: decimal digits only, within int32. None for anything else.
    static std::optional<int32_t> ParseContentLength(std::string_view value);

    // A Content-MD5 value: the Base64 text of exactly 16 bytes. None for anything else.
    static std::optional<Digest> ParseContentMd5(std::string_view value);
    // The digest as Base64 text, the header's form.
    static std::string Base64(const Digest& md5);
    // The MD5 of the file's bytes, read in one loop; none when it cannot be opened or read.
    static std::optional<Digest> FileDigest(const std::string& path);

    // The package's file name: the 16 MD5 bytes as 32 lower-case hex digits, then ".apk".
    static std::string FileName(const Digest& md5);
    // The 32 hex digits alone, as the purge of "apkCache" matches them.
    static std::string Hex(const Digest& md5);
};

}  // namespace QVFramework::Download
