#pragma once
// Settings of the asset library's decrypting bundle stream. The stream itself is not part of this build
// and nothing reads these yet.

#include <cstdint>
#include <string>

namespace QV::Asset {

class EncryptBundleStream {
  public:
    EncryptBundleStream() = delete;

    static constexpr size_t kPasswordBytes = 6;

    // The decryption password of encrypted bundles. A secret: never log it. Starts as the build's setting
    // (QV_BUNDLE_PASSWORD, six placeholder bytes when unset) until the launcher stores the one derived from
    // the package's pass string.
    static std::string password;
    static inline uint32_t ReadBufferSize = 8192;
};

}  // namespace QV::Asset
