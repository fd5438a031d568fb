/*
 * Pins down how StringUtil splits, joins, prints and matches text, and how
 * ShaderVariantCollectionUtil turns an asset path into a file name. Each test feeds literal text
 * and compares the whole result, so trimming, skipped parts and default values show up in the
 * expected containers. Malformed text and values out of range are told apart by exception type.
 */
#include "frame/util/StringUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "frame/util/ShaderVariantCollectionUtil.h"

namespace {

TEST(StringUtilTest, SplitTrimsSkipsEmptyPartsAndConverts) {
    EXPECT_EQ((std::vector<int>{4, 5, 6}), StringUtil::Split<int>("4 |5||6"));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), StringUtil::Split<int>("1| 2||3"));
    // The wide comma takes several bytes in UTF-8, so separators are passed as whole code points.
    // The space inside "b c" survives because only the ends are trimmed.
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "d"}),
              StringUtil::Split<std::string>("a, b c ，d", {',', U'，'}));
    EXPECT_EQ((std::vector<double>{1.5, -2e3}), StringUtil::Split<double>("1.5;-2e3", {';'}));
    EXPECT_EQ((std::vector<bool>{true, false}), StringUtil::Split<bool>("True|false"));
    EXPECT_TRUE(StringUtil::Split<int>("").empty());
    EXPECT_TRUE(StringUtil::Split<int>(" | \t ").empty());
}

TEST(StringUtilTest, SplitRefusesPartsThatDoNotConvert) {
    EXPECT_THROW(StringUtil::Split<int>("1|x"), std::invalid_argument);
    EXPECT_THROW(StringUtil::Split<int>("1.5"), std::invalid_argument);
    // One more than the largest int: a well-formed number that does not fit gives out_of_range,
    // while text that is no integer gives invalid_argument.
    EXPECT_THROW(StringUtil::Split<int>("2147483648"), std::out_of_range);
    EXPECT_THROW(StringUtil::Split<unsigned>("-1"), std::out_of_range);
    EXPECT_THROW(StringUtil::Split<double>("inf"), std::invalid_argument);
    EXPECT_THROW(StringUtil::Split<bool>("yes"), std::invalid_argument);
    // Written as a subtraction because 2147483648 is no int literal, and its negation would narrow
    // inside the braces.
    EXPECT_EQ((std::vector<int>{-2147483647 - 1, 7}), StringUtil::Split<int>("-2147483648|+7"));
}

TEST(StringUtilTest, SplitToDictKeepsTheLastValuePerKey) {
    EXPECT_EQ((std::map<std::string, int>{{"x", 9}, {"y", 2}}),
              (StringUtil::SplitToDict<std::string, int>("x=1;y=2;x=9", ';', '=')));
    // Not exactly two parts: the default value. Entries are trimmed, their parts are not.
    EXPECT_EQ((std::map<std::string, int>{{"a", 0}, {"b", 0}, {"c ", 3}}),
              (StringUtil::SplitToDict<std::string, int>(" a ;b=1=2;;c = 3", ';', '=')));
    EXPECT_EQ((std::map<int, std::string>{{1, "one"}}),
              (StringUtil::SplitToDict<int, std::string>("1:one", ',', ':')));
    // A key that does not convert throws, unlike an entry with the wrong number of parts.
    EXPECT_THROW((StringUtil::SplitToDict<int, int>("k=1", ';', '=')), std::invalid_argument);
}

TEST(StringUtilTest, DictToSplitStrEndsEveryEntryWithTheDelimiter) {
    EXPECT_EQ("a=1;", StringUtil::DictToSplitStr(std::map<std::string, int>{{"a", 1}}, ';', '='));
    EXPECT_EQ("1:0.5|2:x|",
              StringUtil::DictToSplitStr(std::map<int, std::string>{{1, "0.5"}, {2, "x"}}, '|', ':'));
    EXPECT_EQ("", StringUtil::DictToSplitStr(std::map<int, int>{}, ';', '='));
}

TEST(StringUtilTest, VectorTextsUseTheShortestFloatText) {
    EXPECT_EQ("( 1, 0.1, -2.5 )", StringUtil::ToStringExtend(glm::vec3(1.0f, 0.1f, -2.5f)));
    EXPECT_EQ("( 0, 1, 2, 3 )", StringUtil::ToStringExtend(glm::vec4(0, 1, 2, 3)));
}

TEST(StringUtilTest, ContainsHelpers) {
    const std::vector<std::string> list = {"zz", "ell"};
    // "ell" occurs inside "hello", which is enough here. IsContains below compares whole parts, so
    // "1" is not found in "14".
    EXPECT_TRUE(StringUtil::IsContainsElement("hello", list));
    EXPECT_FALSE(StringUtil::IsContainsElement("hi", list));
    EXPECT_TRUE(StringUtil::IsContains("3,14,15", "14", ','));
    EXPECT_FALSE(StringUtil::IsContains("3,14,15", "1", ','));
    EXPECT_FALSE(StringUtil::IsContains("", "", ','));
}

TEST(StringUtilTest, MatchFillsGroupsUpToTheFirstEmptyOne) {
    const auto both = StringUtil::Match("ab12", "([a-z]+)([0-9]+)");
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ((std::vector<std::optional<std::string>>{"ab", "12"}), *both);

    // The second group matches empty text after "ab", so it and the group behind it stay unset,
    // while the result keeps one slot per group.
    const auto stopped = StringUtil::Match("ab", "([a-z]+)([0-9]*)([a-z]*)");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ((std::vector<std::optional<std::string>>{"ab", std::nullopt, std::nullopt}), *stopped);

    const auto noMatch = StringUtil::Match("--", "([a-z]+)");
    ASSERT_TRUE(noMatch.has_value());
    EXPECT_EQ((std::vector<std::optional<std::string>>{std::nullopt}), *noMatch);

    // A pattern without groups gives no result at all, even though it would match "ab"; a failed
    // match above still gives its unset slot.
    EXPECT_FALSE(StringUtil::Match("ab12", "[a-z]+").has_value());
    EXPECT_THROW(StringUtil::Match("x", "(["), std::regex_error);
}

TEST(ShaderVariantCollectionUtilTest, LegalFileNameDropsFolderAndExtension) {
    // The remaining name is put in lower case and its spaces become underscores.
    EXPECT_EQ("my_shader_set",
              ShaderVariantCollectionUtil::GetLegalFileName("Assets/Shaders/My Shader Set.shadervariants"));
    EXPECT_EQ("plain", ShaderVariantCollectionUtil::GetLegalFileName("plain"));
}

}  // namespace
