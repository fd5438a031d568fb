/*
 * Makes RSA keys and follows each through its use: the public PEM text is measured as DER, the
 * client's helper encrypts with it, and the key object opens the result. A size that is not
 * allowed must give no key and an error text.
 */
#include "tools/gateway/GatewayKey.h"

#include <gtest/gtest.h>

#include "tools/gateway/tests/TestClient.h"

namespace gateway {
namespace {

TEST(GatewayKeyTest, MakesSpkiKeysOfTheTwoSizesThatDecryptTheClientsText) {
    for (int bits : {1024, 2048}) {
        SCOPED_TRACE(bits);
        std::string error;
        const auto key = GatewayKey::Generate(bits, &error);
        ASSERT_TRUE(key) << error;
        EXPECT_EQ(bits, key->Bits());
        EXPECT_TRUE(key->PublicPem().starts_with("-----BEGIN PUBLIC KEY-----\n"));
        // The SubjectPublicKeyInfo DER sizes the client expects: 162 bytes at 1024 bits, 294 at 2048.
        std::string base64 = key->PublicPem();
        // Header line, footer and line breaks must go first, because Base64Decode refuses each of
        // them.
        base64 = base64.substr(base64.find('\n') + 1);
        base64 = base64.substr(0, base64.find("-----"));
        std::erase(base64, '\n');
        const std::optional<Bytes> der = Base64Decode(base64);
        ASSERT_TRUE(der);
        EXPECT_EQ(bits == 1024 ? 162u : 294u, der->size());

        const std::string sealed = test::EncryptForKeyExchange(key->PublicPem(), "123456789abc");
        const std::optional<Bytes> cipher = Base64Decode(sealed);
        ASSERT_TRUE(cipher);
        const std::optional<Bytes> opened = key->Decrypt(*cipher);
        ASSERT_TRUE(opened);
        EXPECT_EQ("123456789abc", AsText(*opened));
        // These bytes are as many as in a real cipher text, so the length cannot be what gets them
        // refused.
        EXPECT_FALSE(key->Decrypt(Bytes(cipher->size(), 0x5a)));
    }
    std::string error;
    EXPECT_FALSE(GatewayKey::Generate(1536, &error));
    EXPECT_EQ("RSA key size must be 512, 1024 or 2048 bits", error);
}

}  // namespace
}  // namespace gateway
