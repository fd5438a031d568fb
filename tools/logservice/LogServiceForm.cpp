/*
 * Reads the parts of a log upload that need decoding or checking: percent-encoded form fields, the
 * signature and the date. FormField splits the raw body first and decodes each piece with
 * DecodeFormComponent afterwards, so an encoded separator stays part of its value. The functions
 * keep no state and can be called from several threads at once.
 */
#include "tools/logservice/LogServiceForm.h"

#include <openssl/evp.h>

namespace logservice {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> DecodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes with i = 0, "%4"
            // has size 2 and is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%2B" this is 2 * 16 + 11 = 43, the byte for "+"; it is not turned into a space,
            // because decoded bytes are not looked at again.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> FormField(std::string_view body, std::string_view name) {
    size_t start = 0;
    // After the last pair, start becomes size + 1 and the loop ends; an empty body still gets one
    // pass with an empty pair.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        // Without a "=" the whole pair is the key. A key that does not decode is skipped, and the
        // search goes on.
        const auto key = DecodeFormComponent(pair.substr(0, eq));
        if (key && *key == name) {
            // A bare name counts as present with an empty value.
            if (eq == std::string_view::npos) return std::string();
            // Only the first "=" separates, so "data=a=b" gives "a=b". The first matching field
            // decides: if its value is malformed the result is nullopt, even when a later
            // duplicate is well formed.
            return DecodeFormComponent(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string Signature(std::string_view signingText, std::string_view date) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, signingText.data(), signingText.size());
    // The date follows the signing text directly with no separator, so both sides must join them
    // in exactly this way.
    EVP_DigestUpdate(ctx, date.data(), date.size());
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3F becomes "3f", and the 16 bytes of an MD5 give 32
        // characters.
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

// Accepts 4 to 19 characters, all ASCII digits, so signs, spaces and decimal points are refused.
bool IsDateText(std::string_view date) {
    if (date.size() < 4 || date.size() > 19) return false;
    for (char c : date) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace logservice
