#pragma once
// The log service's own reading of an upload: form decoding, the date and signature checks. Shares no code
// with the client, so a fault on either side shows up as a disagreement.

#include <optional>
#include <string>
#include <string_view>

namespace logservice {

// Decodes an application/x-www-form-urlencoded component: "+" and "%20" are spaces, %XX its byte. Nullopt for
// a
// '%' that is not followed by two hexadecimal digits.
std::optional<std::string> DecodeFormComponent(std::string_view text);

// The decoded value of the first field named `name` of a form body; nullopt when absent or malformed.
std::optional<std::string> FormField(std::string_view body, std::string_view name);

// Lower-case hexadecimal MD5 of signingText followed by date.
std::string Signature(std::string_view signingText, std::string_view date);

// A date header is decimal seconds since 1970, at least four digits.
bool IsDateText(std::string_view date);

}  // namespace logservice
