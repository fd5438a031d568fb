#pragma once
// Failure texts of HTTP clients often quote the request address, whose query may hold an account token:
// such texts lose every query string before they are reported or logged.

#include <string>
#include <string_view>

namespace QV::Dns {

// Each "?..." up to the next blank, quote or end becomes "?…" ("https://h/d?dn=x&token=1" ->
// "https://h/d?…").
std::string StripQueryStrings(std::string_view text);

}  // namespace QV::Dns
