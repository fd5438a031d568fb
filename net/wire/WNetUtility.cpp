#include "net/wire/WNetUtility.h"

#include <array>
#include <bitset>

#include <openssl/rand.h>

#include "net/wire/WNetException.h"

namespace QV::WNet {

namespace {

constexpr int kAlphabetSize = 59;
static_assert(WNetUtility::kRandomAlphabet.size() == kAlphabetSize);
// Bytes at or above the largest multiple of 59 are rejected, so every position is equally likely.
constexpr unsigned kAcceptBelow = 256 / kAlphabetSize * kAlphabetSize;  // 236

}  // namespace

std::string WNetUtility::GetRandomString(int len) {
    if (len < 0 || len > kAlphabetSize) {
        throw WNetException("GetRandomString length must be between 0 and 59");
    }
    std::string result;
    result.reserve(static_cast<std::size_t>(len));
    std::bitset<kAlphabetSize> taken;
    std::array<unsigned char, 64> pool{};
    std::size_t next = pool.size();
    // As before: draw a position, keep it when new. Expected draws for 59 of 59 are about 280.
    while (result.size() < static_cast<std::size_t>(len)) {
        if (next == pool.size()) {
            if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) {
                throw WNetException("GetRandomString: the random source failed");
            }
            next = 0;
        }
        const unsigned byte = pool[next++];
        if (byte >= kAcceptBelow) {
            continue;
        }
        const unsigned position = byte % kAlphabetSize;
        if (!taken[position]) {
            taken[position] = true;
            result += kRandomAlphabet[position];
        }
    }
    pool.fill(0);
    return result;
}

}  // namespace QV::WNet
