/*
 * Pins the JSON text that JsonUtil writes and the values it reads back, with a small described
 * record as the subject. Reading returns an optional, so text that does not fit shows up as an
 * empty result, with the reason in an optional error string.
 */
#include "frame/util/JsonUtil.h"

#include <gtest/gtest.h>

namespace {

struct ConfigAsset {
    int id = 0;
    std::string path;
    bool operator==(const ConfigAsset&) const = default;
};
// The order listed here is the member order the tests expect in the written text.
QV_DESCRIBE(ConfigAsset, id, path)

TEST(JsonUtilTest, ListsTravelAsBareArrays) {
    const std::vector<ConfigAsset> rows = {{1, "ui/a"}, {2, "ui/b"}};
    const std::string json = JsonUtil::ToJson(rows);
    EXPECT_EQ(R"([{"id":1,"path":"ui/a"},{"id":2,"path":"ui/b"}])", json);
    EXPECT_EQ(rows, JsonUtil::FromJson<std::vector<ConfigAsset>>(json).value());
    EXPECT_EQ(std::vector<ConfigAsset>{}, JsonUtil::FromJson<std::vector<ConfigAsset>>("[]").value());
    EXPECT_EQ("[]", JsonUtil::ToJson(std::vector<int>{}));
}

TEST(JsonUtilTest, RecordsAndNull) {
    const ConfigAsset row{7, "fx/hit"};
    EXPECT_EQ(R"({"id":7,"path":"fx/hit"})", JsonUtil::ToJson(row));
    EXPECT_EQ(row, JsonUtil::FromJson<ConfigAsset>(R"({"id":7,"path":"fx/hit"})").value());
    // A null raw or shared pointer is written as null, yet null reads back as no value.
    EXPECT_EQ("null", JsonUtil::ToJson(static_cast<const ConfigAsset*>(nullptr)));
    EXPECT_EQ("null", JsonUtil::ToJson(std::shared_ptr<ConfigAsset>()));
    EXPECT_FALSE(JsonUtil::FromJson<ConfigAsset>("null").has_value());
    EXPECT_FALSE(JsonUtil::FromJson<std::vector<ConfigAsset>>("null").has_value());
}

TEST(JsonUtilTest, TextThatDoesNotFitGivesNothingAndSaysWhy) {
    std::string error;
    // The id holds text where an int is needed, and the message must name that member.
    EXPECT_FALSE(JsonUtil::FromJson<std::vector<ConfigAsset>>(R"([{"id":"x"}])", &error).has_value());
    EXPECT_NE(std::string::npos, error.find("id")) << error;
    EXPECT_FALSE(JsonUtil::FromJson<std::vector<ConfigAsset>>(R"({"id":1})").has_value());
    EXPECT_FALSE(JsonUtil::FromJson<ConfigAsset>("{").has_value());
}

}  // namespace
