#pragma once
// The HTTPS DNS resolvers' cache: host name -> addresses with an expiry, kept as a JSON text enciphered with
// DES-CBC (PKCS#7 padding). Key and IV come from DnsSettings. The file carries no integrity check, so a
// file that does not decipher or parse is read as an empty cache.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV::Dns {

struct DnsCacheDataItem {
    std::string url;                       // the host name
    std::int64_t expireTime = 0;           // UTC ticks of 100 ns since 0001-01-01
    std::vector<std::string> addresses;    // as the service answered
    std::vector<std::string> ipAddresses;  // not saved: the entries of `addresses` that parse as IP addresses
};

class DnsCacheData {
  public:
    std::map<std::string, DnsCacheDataItem> CacheDataItems;

    // {"CacheDataItems": {host: {"url", "expireTime", "addresses"}}}.
    std::string ToJson() const;
    // None for a text that is not that shape. Rebuilds every entry's ipAddresses.
    static std::optional<DnsCacheData> FromJson(std::string_view json);
    void RebuildIpAddresses();

    // Writes the file anew (atomically) with the enciphered text; false with the reason in `error`.
    static bool EncryptSave(std::string_view text, const std::filesystem::path& path, std::string* error);
    // The deciphered text; none with the reason in `error`.
    static std::optional<std::string> Decrypt(const std::filesystem::path& path, std::string* error);

    // DES-CBC with PKCS#7 under the 8-byte key and IV; none when the cipher is unavailable or the bytes do
    // not decipher. Key and IV must be 8 bytes.
    static std::optional<std::string> DesEncrypt(std::string_view plain, std::string_view key,
                                                 std::string_view iv);
    static std::optional<std::string> DesDecrypt(std::string_view cipher, std::string_view key,
                                                 std::string_view iv);

    // The current UTC time in ticks (from the connection library's wall clock, so tests can set it).
    static std::int64_t UtcNowTicks();
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
};

}  // namespace QV::Dns
