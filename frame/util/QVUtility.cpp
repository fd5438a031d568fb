/*
 * Computes MD5 digests as hexadecimal text, signs upload ticks with an installed text, and turns
 * time points into epoch counts. A digest runs from StartMd5 through updates to Finish on a
 * context that belongs to the thread, so two digests on one thread must not overlap. The signing
 * text is shared by all threads under a mutex, and SetSigningText must have installed one before
 * MD5Tick can succeed.
 */
#include "frame/util/QVUtility.h"

#include <openssl/evp.h>

#include <istream>
#include <limits>
#include <memory>
#include <mutex>

#include "frame/foundation/StageworkException.h"

namespace QVFramework {

namespace {

std::mutex g_signingMutex;
std::string g_signingText;  // guarded by g_signingMutex; empty while none is installed

using DigestContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// MD5 fetched once: fetching it again for every digest, as EVP_md5() does, costs more than digesting a
// short text.
const EVP_MD* Md5() {
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);  // kept for the process
    return md5;
}

// One context per thread, started afresh for each digest: none is made or freed per digest.
EVP_MD_CTX* StartMd5() {
    // The thread keeps ownership of the context. Calling StartMd5 again before Finish throws away
    // the digest under way.
    thread_local const DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const EVP_MD* md5 = Md5();
    if (!context || md5 == nullptr || EVP_DigestInit_ex2(context.get(), md5, nullptr) != 1) {
        throw StageworkException("MD5 digest is unavailable.");
    }
    return context.get();
}

std::string Hex(const unsigned char* digest, unsigned int size, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text(size * 2, '0');
    char* out = text.data();
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0x3A becomes "3A" or "3a".
        out[i * 2] = digits[digest[i] >> 4];
        out[i * 2 + 1] = digits[digest[i] & 0x0F];
    }
    return text;
}

std::string Finish(EVP_MD_CTX* context, bool upper) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context, digest, &size);
    return Hex(digest, size, upper);
}

std::string Md5Of(std::string_view first, std::string_view second, bool upper) {
    EVP_MD_CTX* context = StartMd5();
    EVP_DigestUpdate(context, first.data(), first.size());
    if (!second.empty()) EVP_DigestUpdate(context, second.data(), second.size());
    return Finish(context, upper);
}

// value / unit rounded to the nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(int64_t value, int64_t unit) {
    int64_t quotient = value / unit;
    int64_t remainder = value % unit;
    // Division truncates toward zero, so a negative remainder is shifted to make the quotient a
    // floor. For -2500000 by 1000000, -2 and -500000 become -3 and 500000; the tie then rounds the
    // odd -3 up to -2.
    if (remainder < 0) {
        quotient -= 1;
        remainder += unit;
    }
    if (remainder * 2 > unit || (remainder * 2 == unit && (quotient & 1) != 0)) quotient += 1;
    return quotient;
}

}  // namespace

std::string QVUtility::MD5Hash(std::string_view value) {
    return Md5Of(value, {}, true);
}

std::string QVUtility::MD5Hash(std::istream& stream) {
    EVP_MD_CTX* context = StartMd5();
    char buffer[64 * 1024];
    // A short last read fails but still delivers bytes, which gcount reveals. A stream of 100000
    // bytes gives chunks of 65536 and 34464.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        EVP_DigestUpdate(context, buffer, static_cast<size_t>(stream.gcount()));
        if (stream.eof()) break;
    }
    // Checked before Finish, so a broken read does not yield the digest of a partial stream.
    if (stream.bad()) throw std::ios_base::failure("The stream could not be read.");
    return Finish(context, false);
}

std::string QVUtility::MD5Tick(std::string_view tick) {
    std::string signingText;
    {
        // The text is copied under the lock and digested after it is released, so hashing does not
        // hold up other threads.
        std::lock_guard lock(g_signingMutex);
        signingText = g_signingText;
    }
    if (signingText.empty()) throw StageworkException("Signing text is not installed.");
    return Md5Of(signingText, tick, false);
}

bool QVUtility::SetSigningText(std::string_view text) {
    constexpr size_t kSigningTextLength = 34;
    if (!text.empty()) {
        if (text.size() != kSigningTextLength) return false;
        for (char c : text) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned, they fail the second.
            if (c < 0x20 || c > 0x7E) return false;  // printable ASCII only
        }
    }
    std::lock_guard lock(g_signingMutex);
    g_signingText.assign(text);
    return true;
}

std::chrono::system_clock::time_point QVUtility::StartTime() {
    return std::chrono::system_clock::time_point{};  // the system clock counts from 1970-01-01 00:00:00 UTC
}

int64_t QVUtility::GetGameTime(TicksType type, std::optional<std::chrono::system_clock::time_point> time) {
    using namespace std::chrono;
    const int64_t nanos =
        duration_cast<nanoseconds>(time.value_or(system_clock::now()) - StartTime()).count();
    switch (type) {
        case TicksType::S:
            return RoundHalfEven(nanos, 1'000'000'000);
        case TicksType::MS:
            return RoundHalfEven(nanos, 1'000'000);
        case TicksType::NS:
            // This truncates toward zero instead of rounding: 1250 becomes 1200 and -1250 becomes
            // -1200.
            return nanos / 100 * 100;  // the platform counts in 100-nanosecond ticks
    }
    // Reached only by a value cast from outside the enumerators.
    return std::numeric_limits<int64_t>::min();
}

bool QVUtility::CheckShuMeiID(std::string_view smid) {
    return !smid.empty() && smid.front() == '2';
}

}  // namespace QVFramework
