#pragma once
// RFC 3986 data encoding of the store's event_value column.

#include <string>
#include <string_view>

namespace QV::Log::detail {

// Unreserved characters (A-Z a-z 0-9 - _ . ~) stay, every other byte becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view text);
// Every %XX becomes its byte; a '%' without two hexadecimal digits after it stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace QV::Log::detail
