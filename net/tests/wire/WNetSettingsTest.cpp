/*
 * Checks how the initial key is read from package settings and which values are refused. The
 * current settings are shared static state, so the fixture clears them before and after each test.
 * Load reports failure through its result and an error text, and leaves the current key as it was.
 */
#include "net/wire/WNetSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/content/Application.h"

namespace {

using QV::WNet::WNetSettings;

constexpr const char* kGoodKey = "abcdefghijklmnopqrstuvw~";  // 24 printable characters

// Bad JSON is recorded as a failure and gives empty settings, so the calling test carries on.
engine::PackageSettings Settings(const std::string& json) {
    std::string error;
    auto settings = engine::PackageSettings::FromJson(json, &error);
    EXPECT_TRUE(settings) << error;
    return settings ? *settings : engine::PackageSettings{};
}

class WNetSettingsTest : public testing::Test {
  protected:
    void SetUp() override { WNetSettings::Clear(); }
    void TearDown() override { WNetSettings::Clear(); }
};

TEST_F(WNetSettingsTest, LoadsTheInitialKeyFromPackageSettings) {
    std::string error;
    ASSERT_TRUE(WNetSettings::Load(
        Settings(std::string(R"({"other":1,"wnet.initializeExchangeRc4Key":")") + kGoodKey + "\"}"), &error));
    EXPECT_EQ(kGoodKey, WNetSettings::Current().initializeExchangeRc4Key);
    EXPECT_TRUE(WNetSettings::Load(Settings("{}"), &error));  // absent: kept
    EXPECT_EQ(kGoodKey, WNetSettings::Current().initializeExchangeRc4Key);
}

TEST_F(WNetSettingsTest, RefusesBadValuesNamingTheSettingOnly) {
    // A valid key is set first, so each refused load can show that it did not replace it.
    WNetSettings::Set({kGoodKey});
    const struct {
        const char* name;
        std::string json;
        // Text from the refused value that must not turn up in the error, because the value is a
        // secret.
        std::string value;
    } cases[] = {
        {"23 characters", R"({"wnet.initializeExchangeRc4Key":"secretsecretsecretsecre"})",
         "secretsecretsecretsecre"},
        {"25 characters", R"({"wnet.initializeExchangeRc4Key":"secretsecretsecretsecrets"})",
         "secretsecretsecretsecrets"},
        {"a control character", R"({"wnet.initializeExchangeRc4Key":"secretsecretsecretsecre\n"})",
         "secretsecret"},
        {"not ASCII", R"({"wnet.initializeExchangeRc4Key":"secretsecretsecretsecr\u00e9"})", "secretsecret"},
        {"a number", R"({"wnet.initializeExchangeRc4Key":123456789012345678901234})",
         "123456789012345678901234"},
    };
    // The first two values miss the length of 24 by one on either side. The next two have the
    // right length in bytes, 23 + 1 for the line feed and 22 + 2 for the accented letter in UTF-8,
    // so their characters are what is refused. The number has 24 digits but is not a string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(WNetSettings::Load(Settings(c.json), &error));
        EXPECT_NE(std::string::npos, error.find("wnet.initializeExchangeRc4Key"));
        EXPECT_EQ(std::string::npos, error.find(c.value));
        EXPECT_EQ(kGoodKey, WNetSettings::Current().initializeExchangeRc4Key);
    }
}

TEST_F(WNetSettingsTest, SamplePackageHoldsAValidDevelopmentKey) {
    std::string error;
    const auto package = engine::Package::Open(QV_SAMPLE_PACKAGE_DIR, &error);
    ASSERT_TRUE(package.has_value()) << error;
    ASSERT_TRUE(WNetSettings::Load(package->Settings(), &error)) << error;
    // Load also succeeds when the setting is absent, so the length is what proves that the package
    // holds a key.
    EXPECT_EQ(WNetSettings::kInitializeExchangeRc4KeyLength,
              WNetSettings::Current().initializeExchangeRc4Key.size());
}

}  // namespace
