#include "net/wire/detail/Rc4Stream.h"

#include <bit>
#include <cassert>
#include <cstring>

// The x86-64 block is written in assembly because it needs 8-bit adds whose results index the table
// directly (the upper bits stay zero), which compilers do not emit: the C++ form costs two more
// instructions a byte and ran at 0.8x of OpenSSL's RC4 against 1.2x for this one. QV_RC4_PORTABLE
// builds the C++ form everywhere (a test builds it so, to check it too).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(QV_RC4_PORTABLE)
#define QV_RC4_X86_64_BLOCK 1
#endif

namespace QV::WNet::detail {

namespace {

using State = std::uint32_t[256];

// Bytes per unrolled block. A block starts where x + 1 is a multiple of it, so it never crosses the end
// of the table and its entries are reached from one pointer at constant offsets.
constexpr std::uint32_t kBlockBytes = 16;

// One swap at *sx (the entry at x) and its output byte. y is 8 bits wide so that it wraps by itself and
// no mask sits on the chain from one byte to the next.
inline std::uint8_t Step(State& s, std::uint32_t* sx, std::uint8_t& y) {
    const std::uint32_t a = *sx;
    y += static_cast<std::uint8_t>(a);
    const std::uint32_t b = s[y];
    *sx = b;
    s[y] = a;
    return static_cast<std::uint8_t>(s[static_cast<std::uint8_t>(a + b)]);
}

// The 16 output bytes from the entries sx[0..15]: the first 8 in low, the rest in high, each word with
// its first byte in the lowest bits.
struct BlockStream {
    std::uint64_t low;
    std::uint64_t high;
};

#if defined(QV_RC4_X86_64_BLOCK)

// Step k of the block, in AT&T syntax: a = sx[k]; y += a (8 bits); b = s[y]; s[y] = a; sx[k] = b; then
// the output byte s[(a + b) & 0xff] is ORed into `word` at bit `shift`. Each step starts on a 32-byte
// boundary and, with the table in r8 and the entries in r9 (moved there inside the block: a register
// variable does not survive instrumented builds), is 32 bytes long: left to where the code around it puts
// it, the same block measured anywhere from 0.9x to 1.25x of OpenSSL's RC4.
// clang-format off
#define QV_RC4_STEP(k, shift, word)          \
    ".p2align 5\n\t"                          \
    "movl " #k "*4(%%r9), %k[a]\n\t"         \
    "addb %b[a], %b[y]\n\t"                  \
    "movl (%%r8,%[y],4), %k[t]\n\t"          \
    "movl %k[a], (%%r8,%[y],4)\n\t"          \
    "movl %k[t], " #k "*4(%%r9)\n\t"         \
    "addb %b[a], %b[t]\n\t"                  \
    "movzbl (%%r8,%[t],4), %k[t]\n\t"        \
    "shlq $" #shift ", %q[t]\n\t"            \
    "orq %q[t], %q[" #word "]\n\t"
#define QV_RC4_WORD(k0, k1, k2, k3, k4, k5, k6, k7, word)                                     \
    QV_RC4_STEP(k0, 0, word) QV_RC4_STEP(k1, 8, word) QV_RC4_STEP(k2, 16, word)             \
    QV_RC4_STEP(k3, 24, word) QV_RC4_STEP(k4, 32, word) QV_RC4_STEP(k5, 40, word)           \
    QV_RC4_STEP(k6, 48, word) QV_RC4_STEP(k7, 56, word)
// clang-format on

inline BlockStream Block(State& s, std::uint32_t* sx, std::uint8_t& y) {
    BlockStream out{0, 0};
    std::uint64_t wideY = y;  // below 256: the 8-bit adds keep the upper bits zero
    std::uint64_t a;
    std::uint64_t t;
    asm("movq %[s], %%r8\n\t"
        "movq %[sx], %%r9\n\t" QV_RC4_WORD(0, 1, 2, 3, 4, 5, 6, 7, low)
            QV_RC4_WORD(8, 9, 10, 11, 12, 13, 14, 15, high)
        : [low] "+r"(out.low), [high] "+r"(out.high), [y] "+a"(wideY), [a] "=&c"(a), [t] "=&d"(t), "+m"(s)
        : [sx] "r"(sx), [s] "r"(&s[0])
        : "cc", "r8", "r9");
    y = static_cast<std::uint8_t>(wideY);
    return out;
}

#undef QV_RC4_WORD
#undef QV_RC4_STEP

#else

inline std::uint64_t Word(State& s, std::uint32_t* sx, std::uint8_t& y) {
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) {
        word |= std::uint64_t{Step(s, sx + b, y)} << (8 * b);
    }
    return word;
}

inline BlockStream Block(State& s, std::uint32_t* sx, std::uint8_t& y) {
    const std::uint64_t low = Word(s, sx, y);
    return {low, Word(s, sx + 8, y)};
}

#endif

// out[0..15] = in[0..15] XOR the block's stream. Both words are read before either is written, so `out`
// may lie before `in`.
inline void XorBlock(const std::uint8_t* in, std::uint8_t* out, BlockStream stream) {
    if constexpr (std::endian::native == std::endian::big) {
        stream.low = __builtin_bswap64(stream.low);
        stream.high = __builtin_bswap64(stream.high);
    }
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, in, sizeof low);
    std::memcpy(&high, in + 8, sizeof high);
    low ^= stream.low;
    high ^= stream.high;
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 8, &high, sizeof high);
}

}  // namespace

Rc4Stream::Rc4Stream(std::span<const std::uint8_t> key) {
    assert(!key.empty());
    for (std::uint32_t i = 0; i < 256; ++i) {
        s_[i] = i;
    }
    const std::size_t keyLength = key.size();
    std::size_t k = 0;
    std::uint8_t j = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t si = s_[i];
        j += static_cast<std::uint8_t>(si + key[k]);
        if (++k == keyLength) {
            k = 0;
        }
        s_[i] = s_[j];
        s_[j] = si;
    }
}

void Rc4Stream::Apply(std::span<const std::uint8_t> in, std::uint8_t* out) {
    // Locals, not members: stores to the data bytes may alias anything, and the loop must not reload them.
    const std::uint8_t* from = in.data();
    std::size_t size = in.size();
    std::uint32_t x = x_;
    std::uint8_t y = y_;
    for (; size > 0 && (x + 1) % kBlockBytes != 0; --size) {
        x = (x + 1) & 0xff;
        *out++ = *from++ ^ Step(s_, s_ + x, y);
    }
    for (; size >= kBlockBytes; size -= kBlockBytes) {
        XorBlock(from, out, Block(s_, s_ + ((x + 1) & 0xff), y));
        x = (x + kBlockBytes) & 0xff;
        from += kBlockBytes;
        out += kBlockBytes;
    }
    for (; size > 0; --size) {
        x = (x + 1) & 0xff;
        *out++ = *from++ ^ Step(s_, s_ + x, y);
    }
    x_ = x;
    y_ = y;
}

}  // namespace QV::WNet::detail
