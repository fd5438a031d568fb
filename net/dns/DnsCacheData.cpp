/*
 * Converts the host cache between its map, a JSON text and an enciphered file. Saving goes through
 * ToJson and then EncryptSave; loading goes through Decrypt and then FromJson, which also rebuilds
 * the parsed addresses. Both file methods read DnsSettings at the time of the call, so a file
 * opens only under the key and IV it was written with. Failures come back as none or false.
 */
#include "net/dns/DnsCacheData.h"

#include <memory>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/AtomicFile.h"
#include "net/client/IPAddress.h"
#include "net/detail/PeerInput.h"
#include "net/dns/DnsSettings.h"
#include "net/wire/WNetTime.h"

namespace QV::Dns {

namespace {

// Ticks from 0001-01-01 to 1970-01-01: 719162 days of 86400 seconds, at 10,000,000 ticks a second.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// DES lives in OpenSSL 3's legacy provider; "default" is loaded beside it so the rest keeps working.
EVP_CIPHER* DesCbc() {
    // The static runs the loads and the fetch once, even when several threads arrive first. A
    // failed fetch is remembered too, so later calls also get null.
    static EVP_CIPHER* const cipher = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    }();
    return cipher;
}

// Lets unique_ptr free the context on each return path of Run.
struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<std::string> Run(bool encrypt, std::string_view input, std::string_view key,
                               std::string_view iv) {
    EVP_CIPHER* cipher = DesCbc();
    // EVP_CipherInit_ex2 gets bare pointers without lengths and reads 8 bytes from each, so other
    // sizes must be refused before it.
    if (cipher == nullptr || key.size() != 8 || iv.size() != 8) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex2(context.get(), cipher, keyBytes, ivBytes, encrypt ? 1 : 0, nullptr) != 1)
        return std::nullopt;
    // One spare block leaves room for the padding, which adds 1 to 8 bytes: 13 bytes become 16,
    // and 16 become 24.
    std::string output(input.size() + 8, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // The final call writes the padded last block when enciphering and checks the padding when
    // deciphering. A wrong key mostly fails there, but can pass by chance, so deciphered text
    // still has to survive the JSON parse.
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    // Drops the unused tail; the two counts together are the real length.
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

}  // namespace

std::string DnsCacheData::ToJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Passing the length keeps a zero byte inside a value from ending it early.
    const auto text = [&](const std::string& value) {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("CacheDataItems");
    writer.StartObject();
    for (const auto& [host, item] : CacheDataItems) {
        text(host);
        writer.StartObject();
        writer.Key("url");
        text(item.url);
        writer.Key("expireTime");
        writer.Int64(item.expireTime);
        writer.Key("addresses");
        writer.StartArray();
        for (const std::string& address : item.addresses) text(address);
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::optional<DnsCacheData> DnsCacheData::FromJson(std::string_view json) {
    using QVFramework::JsonDictionary;
    using QVFramework::JsonValue;
    const std::optional<JsonDictionary> document = WNet::detail::ParsePeerObject(json);
    if (!document) return std::nullopt;
    DnsCacheData data;
    const JsonValue* items = document->Find("CacheDataItems");
    // A missing or null table is an empty cache; a table of another kind is a failure.
    if (items == nullptr || items->IsNull()) return data;
    const auto* entries = items->Get<JsonDictionary>();
    if (entries == nullptr) return std::nullopt;
    for (const auto& entry : *entries) {
        const auto* fields = entry.value.Get<JsonDictionary>();
        // One malformed entry rejects the whole document, so a caller never gets part of a cache.
        if (fields == nullptr) return std::nullopt;
        DnsCacheDataItem item;
        // A missing or non-text url just stays empty. expireTime is stricter: when present it must
        // be an integer, and when absent it stays 0, a time long past.
        if (const std::string* url = WNet::detail::TextMember(*fields, "url")) item.url = *url;
        if (const JsonValue* expire = fields->Find("expireTime")) {
            const std::int64_t* ticks = expire->Get<std::int64_t>();
            if (ticks == nullptr) return std::nullopt;
            item.expireTime = *ticks;
        }
        const JsonValue* addresses = fields->Find("addresses");
        // No list, or null, means no addresses, while a single element that is not text fails the
        // parse.
        if (addresses != nullptr && !addresses->IsNull()) {
            const auto* list = addresses->Get<QVFramework::JsonList>();
            if (list == nullptr) return std::nullopt;
            for (const JsonValue& address : *list) {
                const std::string* text = address.Get<std::string>();
                if (text == nullptr) return std::nullopt;
                item.addresses.push_back(*text);
            }
        }
        data.CacheDataItems[entry.key] = std::move(item);
    }
    data.RebuildIpAddresses();
    return data;
}

void DnsCacheData::RebuildIpAddresses() {
    for (auto& [host, item] : CacheDataItems) {
        // Cleared first so that a second call does not double the list.
        item.ipAddresses.clear();
        // Entries that do not parse are skipped, so positions in the two lists need not match. The
        // stored form is what ToString gives, not the original text.
        for (const std::string& address : item.addresses)
            if (const std::optional<WNet::IPAddress> ip = WNet::IPAddress::Parse(address))
                item.ipAddresses.push_back(ip->ToString());
    }
}

std::optional<std::string> DnsCacheData::DesEncrypt(std::string_view plain, std::string_view key,
                                                    std::string_view iv) {
    return Run(true, plain, key, iv);
}

std::optional<std::string> DnsCacheData::DesDecrypt(std::string_view cipher, std::string_view key,
                                                    std::string_view iv) {
    return Run(false, cipher, key, iv);
}

bool DnsCacheData::EncryptSave(std::string_view text, const std::filesystem::path& path, std::string* error) {
    const DnsSettings settings = DnsSettings::Current();
    // Enciphering comes first, so a missing key fails before the disk is touched.
    const std::optional<std::string> sealed = DesEncrypt(text, settings.desKey, settings.desIv);
    if (!sealed) {
        if (error) *error = "The DNS cache cannot be enciphered: is the cache key set?";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // create_directories also returns false for a folder that already exists, so the error code
    // decides and not the return value.
    if (ec) {
        if (error) *error = "Cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    return engine::WriteFileAtomic(path, *sealed, error);
}

std::optional<std::string> DnsCacheData::Decrypt(const std::filesystem::path& path, std::string* error) {
    const std::optional<std::string> sealed = engine::ReadFile(path);
    if (!sealed) {
        if (error) *error = "Cannot read " + path.string();
        return std::nullopt;
    }
    const DnsSettings settings = DnsSettings::Current();
    std::optional<std::string> plain = DesDecrypt(*sealed, settings.desKey, settings.desIv);
    // DesDecrypt gives no reason, so the message can only name the file.
    if (!plain && error) *error = "The DNS cache " + path.filename().string() + " does not decipher";
    return plain;
}

std::int64_t DnsCacheData::UtcNowTicks() {
    // Adding the epoch offset moves Unix seconds to the year-1 count used by expireTime: second 1
    // becomes 621355968010000000.
    return WNet::WNetTime::ClientNowSeconds() * kTicksPerSecond + kUnixEpochTicks;
}

}  // namespace QV::Dns
