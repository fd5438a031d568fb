#pragma once
// JSON Web Tokens signed with HMAC-SHA256 ("HS256"): the header {"alg":"HS256","typ":"JWT"} and the claims,
// each base64url without padding, joined by "." and signed. Any thread.

#include <string>
#include <string_view>

namespace QV::NativeCore {

class JsonWebToken {
  public:
    // claimsJson is written as given (a JSON object's text).
    static std::string SignHs256(std::string_view claimsJson, std::string_view secret);
    static std::string Base64Url(std::string_view bytes);
};

}  // namespace QV::NativeCore
