/*
 * Runs RsaEncrypt against key pairs that OpenSSL generates for each test. The public half goes in
 * as PEM text and the private half deciphers the result. PKCS #1 v1.5 encryption padding is
 * random, so a cipher text can't be compared with fixed bytes and has to be deciphered to be
 * checked. The other tests cover the keys and texts that are refused, and which kind of exception
 * or empty result each one gives.
 */
#include "net/wire/RsaEncrypt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "net/wire/detail/Base64.h"

namespace {

using QV::WNet::Encrypt::Impl::ArgumentNullException;
using QV::WNet::Encrypt::Impl::RsaEncrypt;

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A failed step is recorded without stopping the test, and the pointer returned then holds null.
// The set1 call leaves ownership of the exponent here, so e is still freed on return.
PkeyPtr Generate(int bits, unsigned exponent) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), EVP_PKEY_CTX_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> e(BN_new(), BN_free);
    BN_set_word(e.get(), exponent);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
        EVP_PKEY_keygen(ctx.get(), &key) != 1) {
        ADD_FAILURE() << "key generation failed";
    }
    return PkeyPtr(key, EVP_PKEY_free);
}

std::string PublicPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero and goes away
    // with bio. The text is therefore copied out by length before the return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Asks OpenSSL twice: with a null output it gives an upper bound for the length, and the second
// call writes the text and its true length. For a 12-character text under a 512-bit key the buffer
// starts at 64 bytes and is cut to 12. A failure comes back as text, so the caller's comparison
// reports it.
std::string Decrypt(EVP_PKEY* key, const std::vector<std::uint8_t>& cipher) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    std::size_t size = 0;
    EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher.data(), cipher.size());
    std::string out(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, cipher.data(),
                         cipher.size()) != 1) {
        return "<decrypt failed>";
    }
    out.resize(size);
    return out;
}

// Compared character for character with what the exception says, so a change of wording on either
// side fails the test.
constexpr const char* kBadKeyText =
    "pem file content is incorrect, Only support the key size is 1024 or 2048";

// A well-formed key that is refused for its size alone. It is also the source of the truncated
// case.
constexpr const char* kPublicKey4096 = R"(-----BEGIN PUBLIC KEY-----
MIICIjANBgkqhkiG9w0BAQEFAAOCAg8AMIICCgKCAgEAjXS5ocyYIasM5l43iNBR
IJ9v6u7MUXD64ODo1HC1wrdAW5Jovfi4sgpC4Gi7L6f5a87d/7KGWtzv100kH+Dy
1kW8fI7qtFEvz9Nq1E6uATrkRZ2aVW2jEihQFJCFjsUyxhrwtatp2qQ+YzMGkRpU
qRsnDWEtiiMjTInDXs0AoVQKcq6eixpn6KmwDqIz/VvJA/jXdDOK+N3aZeQh2F++
h1MF3pcFF78znUhvv753CuySE0WdiyBAq51e7TlP5ecovDV5+kQlQoWzK6n+KCqH
T1Mn1fZfTkvJ8X3/oEKK+gAlewIg1hct3KoyRXE8XZZdDrGrZJyTlg+aBpFwn7ON
/+pLxVk77sd1o0fd2sa2Gc1378dQ1DgbKfWqh7rGf6mteXKrvwgM0v+qr79x0Dl3
APDhn2zbhROlWqkRr3TIsf/+nt6WfOaE+Y75b33iaydbe/HPkE0YiUQEdlDRXvpf
eWbA5R09qQt0hmDzuRQ12OyQNSEgAxBLQDWF7ufGPhbzXA+4yzvnrZF34GVXI/BF
p0JOVtVqCb5UqyXz7qYdRZDuRw93+XUCn+8r/6iSMCG7M5YUrvahyybf/7fJkqPW
wlTc8mXRaCHkOS6KqcNM6XZEonDwqdRKs4kWx8eaKqn0/sEzdQgNHN1LFtulWeXq
Q+G1Xkhibtc/x+rYbvS7l48CAwEAAQ==
-----END PUBLIC KEY-----
)";

TEST(RsaEncryptTest, EnciphersUnderAcceptedKeysSoThePrivateKeyRecoversTheText) {
    const struct {
        int bits;
        unsigned exponent;
    } cases[] = {{512, 65537}, {1024, 65537}, {2048, 65537}, {512, 3}, {1024, 3}, {2048, 3}};
    const std::string text = "Ab3xYz9kLmNp";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, e = " << c.exponent);
        const PkeyPtr key = Generate(c.bits, c.exponent);
        const std::string pem = PublicPem(key.get());

        // With true the result is Base64 text; with false, further down, the same kind of cipher
        // text comes as raw bytes in a string.
        const auto cipher = QV::WNet::detail::Base64Decode(RsaEncrypt::Encrypt(pem, text, true));
        ASSERT_TRUE(cipher.has_value());
        EXPECT_EQ(static_cast<std::size_t>(c.bits / 8), cipher->size());
        EXPECT_EQ(text, Decrypt(key.get(), *cipher));

        const std::string raw = RsaEncrypt::Encrypt(pem, text, false);
        EXPECT_EQ(text, Decrypt(key.get(), std::vector<std::uint8_t>(raw.begin(), raw.end())));

        const auto params = RsaEncrypt::ConvertFromPemPublicKey(pem);
        // DER puts a zero byte before a modulus whose top bit is set. The expected 64 bytes for
        // 512 bits, not 65, show that this byte is dropped.
        EXPECT_EQ(static_cast<std::size_t>(c.bits / 8), params.Modulus.size());
        // 65537 is 0x010001, hence the bytes 1, 0, 1, and 3 takes a single byte; neither has
        // leading zeros.
        const std::vector<std::uint8_t> e =
            c.exponent == 3 ? std::vector<std::uint8_t>{3} : std::vector<std::uint8_t>{1, 0, 1};
        EXPECT_EQ(e, params.Exponent);
    }
}

TEST(RsaEncryptTest, AcceptsTheBlockWithoutItsLineBreaks) {
    const PkeyPtr key = Generate(1024, 65537);
    std::string pem = PublicPem(key.get());
    // The markers and the Base64 text now form one line, so the key must be found by its markers
    // and not by lines.
    std::erase(pem, '\n');
    const auto cipher = QV::WNet::detail::Base64Decode(RsaEncrypt::Encrypt(pem, "r", true));
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ("r", Decrypt(key.get(), *cipher));
}

TEST(RsaEncryptTest, RefusesWhatIsNotAnAcceptedPublicKey) {
    std::string truncated = kPublicKey4096;
    // Cuts 40 characters from inside the body and leaves both markers whole, so the refusal has to
    // come from the content.
    truncated.erase(200, 40);
    const struct {
        const char* name;
        std::string pem;
    } cases[] = {
        {"4096 bits", kPublicKey4096},
        {"cut short", truncated},
        {"not Base64", "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n"},
        {"no end marker", "-----BEGIN PUBLIC KEY-----\nMIIB\n"},
        {"not a key", "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written out instead of EXPECT_THROW because the message is checked as well as the type.
        try {
            RsaEncrypt::ConvertFromPemPublicKey(c.pem);
            ADD_FAILURE() << "no throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(kBadKeyText, e.what());
        }
        EXPECT_THROW(RsaEncrypt::Encrypt(c.pem, "text", true), std::invalid_argument);
    }
}

TEST(RsaEncryptTest, RefusesKeysOfOtherAlgorithms) {
    // An elliptic curve key is written under the same PUBLIC KEY markers as an RSA one, so only
    // the algorithm named inside can tell them apart.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
    ASSERT_NE(nullptr, ec);
    EXPECT_THROW(RsaEncrypt::ConvertFromPemPublicKey(PublicPem(ec.get())), std::invalid_argument);
}

TEST(RsaEncryptTest, TextTooLongForTheKeyThrows) {
    const PkeyPtr key = Generate(512, 65537);
    const std::string pem = PublicPem(key.get());
    // The padding takes at least 11 bytes, so a 512-bit key holds 64 - 11 = 53 bytes of text. One
    // more gives a runtime_error, where a bad key gives an invalid_argument.
    EXPECT_FALSE(RsaEncrypt::Encrypt(pem, std::string(53, 'a'), true).empty());  // 64 bytes less padding
    EXPECT_THROW(RsaEncrypt::Encrypt(pem, std::string(54, 'a'), true), std::runtime_error);
}

TEST(RsaEncryptTest, EmptyInputs) {
    try {
        RsaEncrypt::ConvertFromPemPublicKey("");
        ADD_FAILURE() << "no throw";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ("pemFileConent", e.ParamName());
        EXPECT_NE(std::string(e.what()).find("This arg cann't be empty."), std::string::npos);
    }
    // Encrypt answers an empty key with an empty string, while the conversion above throws for the
    // same input.
    EXPECT_EQ("", RsaEncrypt::Encrypt("", "text", true));
    EXPECT_EQ("", RsaEncrypt::Encrypt(kPublicKey4096, "", true));  // no key check for an empty text
}

}  // namespace
