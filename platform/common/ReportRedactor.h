#pragma once
// What the Login, Pay and Wsdk reports may carry of a script's or a server's text: the JSON without its
// secrets (the account and provider tokens, store receipts, purchase tokens and transaction ids), at any
// depth and inside JSON held in strings. Any thread.

#include <string>
#include <string_view>

namespace QV::NativeCore {

class ReportRedactor {
  public:
    // The keys taken out, wherever they appear.
    static bool IsSecretKey(std::string_view key);
    // JSON: written again, compact, without the secret keys. Anything else shows only its length:
    // "<text of N bytes>". Empty stays empty.
    static std::string Redact(std::string_view text);
    // A string value as Redact writes it inside a report: JSON held in it cleaned (true, into `cleaned`);
    // false when the value is left as it is.
    static bool RedactValue(std::string_view text, std::string& cleaned);
};

}  // namespace QV::NativeCore
