#pragma once
// Settings of the asset library's decrypting bundle stream. The stream itself is not part of this build
// and nothing reads these yet.

#include <cstdint>
#include <string>

namespace QV::Asset {

class EncryptBundleStream {
  public:
    EncryptBundleStream() = delete;

    // The decryption password of encrypted bundles. A secret: never log it. Six placeholder bytes until the
    // launcher stores the one derived from the package's pass string.
    static inline std::string password = std::string(6, '\0');
    static inline uint32_t ReadBufferSize = 8192;
};

}  // namespace QV::Asset
