// What the package update trusts before it fetches: the version it shows, the store addresses it takes, the
// header lengths it believes and the file name it stores the package under.
#include "download/apk/ApkPackage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "download/InstallDownload.h"
#include "engine/content/PackageSettings.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download {
namespace {

TEST(ApkPackageTest, ThePackageVersionDropsTheThirdPartAndAnythingAfterIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"3.10.250", "3.10.0"}, {"3.10.250.7", "3.10.0"}, {"4.0", "4.0"}, {"4", "4"}, {"", ""},
        {"1..2", "1..0"},       {"a.b.c", "a.b.0"},
    };
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(expected, ApkPackage::PackageVersion(version)) << version;
}

TEST(ApkPackageTest, OnlyAnHttpsAddressOfAnApkIsTakenUnlessPlainHttpIsAllowed) {
    struct Case {
        const char* url;
        // The answer while plain http is off; the next field is the answer while it is on. Both
        // passes share one reason, because the http row, the only one whose answer differs, is
        // refused in the first pass alone.
        bool taken;
        bool takenWithPlainHttp;
        const char* why;
    };
    // The scheme is matched in either case but the .apk ending is not, so HTTPS is taken and
    // game.APK refused. A missing scheme, an empty host, a space in the host or a scheme starting
    // with a digit makes the text no url. Allowing plain http adds http and nothing else: ftp
    // keeps the reason "not https" in both passes.
    const Case cases[] = {
        {"https://store.test/pkg/game-3.10.apk", true, true, ""},
        {"HTTPS://store.test:8443/game.apk", true, true, ""},
        {"", false, false, "the store url is empty"},
        {"https://store.test/game.zip", false, false, "the store url does not name an .apk package"},
        {"https://store.test/game.APK", false, false, "the store url does not name an .apk package"},
        {"store.test/game.apk", false, false, "the store url is not a url"},
        {"https:///game.apk", false, false, "the store url is not a url"},
        {"https://store test/game.apk", false, false, "the store url is not a url"},
        {"1ttps://store.test/game.apk", false, false, "the store url is not a url"},
        {"http://store.test/game.apk", false, true, "the store url is not https"},
        {"ftp://store.test/game.apk", false, false, "the store url is not https"},
    };
    for (const bool allowPlain : {false, true}) {
        // The setting is static, so it has to be set before the rows are checked and holds for all
        // of them.
        ApkPackage::SetAllowPlainHttp(allowPlain);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.url) + (allowPlain ? " (plain http allowed)" : ""));
            std::string why;
            const bool expected = allowPlain ? c.takenWithPlainHttp : c.taken;
            EXPECT_EQ(expected, ApkPackage::AcceptsStoreUrl(c.url, &why));
            // The reason is compared only for a refusal; what it holds after an acceptance is left
            // open.
            if (!expected) {
                EXPECT_EQ(c.why, why);
            }
        }
    }
    // The setting outlives the test, so it is put back for the tests that run later in the same
    // process.
    ApkPackage::SetAllowPlainHttp(false);
}

TEST(ApkPackageTest, PlainHttpPackagesAreAllowedOnlyByTheirPackageSetting) {
    std::string error;
    const auto on =
        engine::PackageSettings::FromJson(R"({"download":{"allowPlainHttpPackage":true}})", &error);
    ASSERT_TRUE(on) << error;
    // Parsing alone does not touch the downloader; this call carries the setting over to
    // ApkPackage.
    ASSERT_TRUE(QV::InstallDownload(*on, &error)) << error;
    EXPECT_TRUE(ApkPackage::AllowPlainHttp());
    EXPECT_TRUE(ApkPackage::AcceptsStoreUrl("http://store.test/game.apk"));

    const auto bad =
        engine::PackageSettings::FromJson(R"({"download":{"allowPlainHttpPackage":"yes"}})", &error);
    // A text where a boolean belongs is still valid JSON, so the parse succeeds and the refusal
    // has to come from the installation below.
    ASSERT_TRUE(bad) << error;
    EXPECT_FALSE(QV::InstallDownload(*bad, &error));
    EXPECT_NE(std::string::npos, error.find("download.allowPlainHttpPackage")) << error;
    EXPECT_TRUE(ApkPackage::AllowPlainHttp()) << "a refused load changes nothing";

    // An absent key means off, even after an earlier load turned it on. This also leaves the
    // static setting off for later tests.
    const auto unset = engine::PackageSettings::FromJson("{}", &error);
    ASSERT_TRUE(unset) << error;
    ASSERT_TRUE(QV::InstallDownload(*unset, &error)) << error;
    EXPECT_FALSE(ApkPackage::AllowPlainHttp());
}

TEST(ApkPackageTest, AContentLengthIsBelievedOnlyAsPlainDecimalWithinInt32) {
    // The upper bound is 2^31 - 1: 2147483647 is taken and 2147483648 is not. Leading zeros do not
    // count against the range, and the long row of nines, too large even for 64 bits, must be
    // refused and not wrap round. Signs, blanks, hex and fractions are refused whole, with no
    // leading number salvaged from them.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"5", 5},
        {"0", 0},
        {"2147483647", 2147483647},
        {"0002147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x10", std::nullopt},
        {"5.0", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(expected, ApkPackage::ParseContentLength(value)) << value;
}

TEST(ApkPackageTest, AContentMd5IsBelievedOnlyAsBase64OfSixteenBytes) {
    const ApkPackage::Digest hello = {0x5d, 0x41, 0x40, 0x2a, 0xbc, 0x4b, 0x2a, 0x76,
                                      0xb9, 0x71, 0x9d, 0x91, 0x10, 0x17, 0xc5, 0x92};
    // Sixteen bytes are five groups of three and one byte over, so the base64 text has 24
    // characters and ends in two padding signs. Twenty characters decode to 15 bytes and 24
    // without padding to 18, so the decoded length must be checked as well as the alphabet.
    const std::pair<const char*, std::optional<ApkPackage::Digest>> cases[] = {
        {"XUFAKrxLKna5cZ2REBfFkg==", hello},
        {"XUFAKrxLKna5cZ2REBfF", std::nullopt},        // 15 bytes
        {"XUFAKrxLKna5cZ2REBfFkgAA", std::nullopt},    // 18 bytes
        {"XUFAKrxLKna5cZ2REBfFkg", std::nullopt},      // padding missing
        {"XUFAKrxLKna5cZ2REBfFkg==\n", std::nullopt},  // trailing text
        {" XUFAKrxLKna5cZ2REBfFkg==", std::nullopt},
        {"XUFAKrxLKna5cZ2REBfFk*==", std::nullopt},
        {"5d41402abc4b2a76b9719d911017c592", std::nullopt},  // hex is not the header's form
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(expected, ApkPackage::ParseContentMd5(value)) << value;
}

TEST(ApkPackageTest, AFileDigestIsTheMd5OfItsBytesAndNoneForAMissingFile) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "p.apk").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its digest is taken.
    std::ofstream(path, std::ios::binary) << "hello";
    const std::optional<ApkPackage::Digest> digest = ApkPackage::FileDigest(path);
    ASSERT_TRUE(digest);
    EXPECT_EQ("5d41402abc4b2a76b9719d911017c592.apk", ApkPackage::FileName(*digest));
    // The digest of the file and the one decoded from the header must have the same byte order, or
    // a good package would not match its header.
    EXPECT_EQ(ApkPackage::ParseContentMd5("XUFAKrxLKna5cZ2REBfFkg=="), digest);
    EXPECT_FALSE(ApkPackage::FileDigest((folder.Path() / "missing.apk").string()));
}

TEST(ApkPackageTest, TheFileNameIsTheDigestInLowerCaseHex) {
    // MD5 of "hello"
    const ApkPackage::Digest md5 = {0x5d, 0x41, 0x40, 0x2a, 0xbc, 0x4b, 0x2a, 0x76,
                                    0xb9, 0x71, 0x9d, 0x91, 0x10, 0x17, 0xc5, 0x92};
    EXPECT_EQ("5d41402abc4b2a76b9719d911017c592", ApkPackage::Hex(md5));
    EXPECT_EQ("5d41402abc4b2a76b9719d911017c592.apk", ApkPackage::FileName(md5));
    // Zero bytes still give two digits apiece, so the name keeps its 32 digits whatever the
    // digest.
    EXPECT_EQ("00000000000000000000000000000000.apk", ApkPackage::FileName({}));
}

}  // namespace
}  // namespace QVFramework::Download
