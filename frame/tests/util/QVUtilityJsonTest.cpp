/*
 * Tests the JSON layer from text or stream to typed values and back. Most cases go through
 * QVUtility::Json, which wraps a failure in a StageworkException carrying the original as its
 * inner exception; FailureOf and InnerIs take that pair apart. The described records cover
 * optional, 64-bit, enum-keyed and nested members, while the dictionary cases call
 * JsonDictionaryParser directly and see its JsonException unwrapped. ToObject and ToObjectBeta
 * differ in one tested way: only the second turns member names into integer or enum map keys.
 */
#include "frame/util/QVUtilityJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Describe.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonExtension.h"

namespace jsontest {

struct GroupRecordInfo {
    int downloadedCount = 0;
    int64_t downloadedLength = 0;
    bool operator==(const GroupRecordInfo&) const = default;
};
QV_DESCRIBE(GroupRecordInfo, downloadedCount, downloadedLength)

struct RecordInfo {
    // When unset, this is written as null and not left out of the text.
    std::optional<std::string> versionMD5;
    int downloadedCount = 0;
    int64_t downloadedLength = 0;
    // JSON member names are text, so these keys are written as "1" and "3" and need ToObjectBeta
    // to be read back.
    std::map<int, GroupRecordInfo> groupRecordInfos;
    bool operator==(const RecordInfo&) const = default;
};
QV_DESCRIBE(RecordInfo, versionMD5, downloadedCount, downloadedLength, groupRecordInfos)

enum class Channel { Alpha = 1, Beta = 2 };

struct Settings {
    std::string name;
    std::vector<double> weights;
    std::map<Channel, std::string> channels;
    QVFramework::JsonDictionary extra;
    bool on = false;
};
QV_DESCRIBE(Settings, name, weights, channels, extra, on)

// Types with their own JSON form: one whose reading fails with the foundation's exception, one whose
// writing fails with another.
struct Guarded {
    int value = 0;
};
inline void QvReadJson(const QVFramework::JsonValue&, Guarded&) {
    throw QVFramework::StageworkException("inner failure");
}
inline void QvWriteJson(QVFramework::JsonWriter&, const Guarded&) {
    throw std::runtime_error("boom");
}

}  // namespace jsontest

namespace QVFramework {
namespace {

using jsontest::GroupRecordInfo;
using jsontest::RecordInfo;

// The message of the StageworkException thrown by `work`, and its inner exception.
template <typename F>
std::pair<std::string, std::exception_ptr> FailureOf(F&& work) {
    // Only StageworkException is caught. Another exception type escapes to the test framework and
    // fails the test, and work that throws nothing is reported as a failure and gives an empty
    // message.
    try {
        work();
    } catch (const StageworkException& e) {
        return {e.what(), e.InnerException()};
    }
    ADD_FAILURE() << "no StageworkException";
    return {};
}

template <typename E>
bool InnerIs(const std::exception_ptr& inner) {
    // An exception_ptr does not reveal its type, so the exception is thrown again and matched by a
    // catch clause; types derived from E match too. The null check matters because rethrowing a
    // null pointer is undefined, and it makes a missing inner exception answer false.
    try {
        if (inner) std::rethrow_exception(inner);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(JsonTest, MapReadKeepsIntegersAndDoublesApart) {
    auto dic = QVUtility::Json::ToObject<JsonDictionary>(R"({"n":3,"x":2.0,"l":[true,null,"s"]})");
    ASSERT_EQ(3u, dic.Count());
    // The spelling decides the type: 3 becomes an int64_t, while 2.0 becomes a double although its
    // value is whole.
    ASSERT_TRUE(dic.Find("n")->IsInt64());
    EXPECT_EQ(3, dic.Find("n")->As<int64_t>());
    ASSERT_TRUE(dic.Find("x")->IsDouble());
    EXPECT_EQ(2.0, dic.Find("x")->As<double>());
    EXPECT_EQ((JsonList{true, nullptr, "s"}), dic.Find("l")->As<JsonList>());

    // Iteration follows the order in the text; sorted keys would have given l, n, x.
    std::vector<std::string> order;
    for (const auto& entry : dic) order.push_back(entry.key);
    EXPECT_EQ((std::vector<std::string>{"n", "x", "l"}), order);
}

TEST(JsonTest, MapReadOfNullIsEmptyAndOfAnotherShapeACastFailure) {
    EXPECT_TRUE(QVUtility::Json::ToObject<JsonDictionary>("null").Empty());
    // These texts are valid JSON with the wrong root, so the inner exception is a failed cast and
    // not a parser error.
    for (const char* text : {"[1,2]", "7", "\"s\""}) {
        SCOPED_TRACE(text);
        auto [message, inner] = FailureOf([&] { QVUtility::Json::ToObject<JsonDictionary>(text); });
        EXPECT_TRUE(message.starts_with("Can not convert to object with exception '")) << message;
        EXPECT_TRUE(InnerIs<InvalidCastException>(inner));
    }
}

TEST(JsonTest, MalformedTextThrowsWithTheParserErrorInside) {
    // Covers text cut short, no text at all, a missing colon, a misspelled literal and a second
    // root after a complete one.
    for (const char* text : {"{\"n\":", "{", "[1,2", "", "{\"a\" 1}", "nul", "{} {}"}) {
        SCOPED_TRACE(text);
        auto [mapMessage, mapInner] = FailureOf([&] { QVUtility::Json::ToObject<JsonDictionary>(text); });
        EXPECT_TRUE(mapMessage.starts_with("Can not convert to object with exception '")) << mapMessage;
        EXPECT_TRUE(mapMessage.ends_with("'.")) << mapMessage;
        EXPECT_TRUE(InnerIs<JsonException>(mapInner));

        auto [recordMessage, recordInner] =
            FailureOf([&] { QVUtility::Json::ToObject<GroupRecordInfo>(text); });
        EXPECT_TRUE(recordMessage.starts_with("Can not convert to object with exception '")) << recordMessage;
        EXPECT_TRUE(InnerIs<JsonException>(recordInner));
    }
}

TEST(JsonTest, DeepNestingFailsCleanlyForEveryTarget) {
    // A recursive reader without a depth limit could exhaust the stack on 200000 levels, which
    // would end the whole test run instead of failing one case.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string deepMember = R"({"extra":)" + deep + "}";
    auto check = [](auto&& work) {
        auto [message, inner] = FailureOf(work);
        EXPECT_TRUE(message.starts_with("Can not convert to object with exception '")) << message;
        EXPECT_TRUE(InnerIs<JsonException>(inner));
    };
    // The three targets are a dictionary, a bare value and a record with a nested member, so the
    // limit has to hold on each of these reading routes.
    check([&] { QVUtility::Json::ToObject<JsonDictionary>(R"({"a":)" + deep + "}"); });
    check([&] { QVUtility::Json::ToObject<JsonValue>(deep); });
    check([&] { QVUtility::Json::ToObject<jsontest::Settings>(deepMember); });

    // Nesting up to the limit still reads.
    const int inside = kJsonMaxDepth - 1;
    // The object is one level and the arrays add kJsonMaxDepth - 1, which lands exactly on the
    // limit.
    const std::string deepest = R"({"a":)" + std::string(inside, '[') + std::string(inside, ']') + "}";
    EXPECT_EQ(1u, QVUtility::Json::ToObject<JsonDictionary>(deepest).Count());
    // One more pair of brackets goes a level past the limit. Parse is called directly here, so the
    // exception arrives without a wrapper.
    EXPECT_THROW(JsonDictionaryParser::Parse("[" + deepest + "]"), JsonException);
}

TEST(JsonTest, StageworkExceptionFromInsidePassesUnchanged) {
    // The reader already throws a StageworkException, so it must come through with its own message
    // and no inner exception instead of being wrapped a second time.
    auto [readMessage, readInner] = FailureOf([] { QVUtility::Json::ToObject<jsontest::Guarded>("{}"); });
    EXPECT_EQ("inner failure", readMessage);
    EXPECT_FALSE(readInner);

    // A std::runtime_error is foreign to the foundation, so it does get wrapped, with its text
    // quoted in the message.
    auto [writeMessage, writeInner] = FailureOf([] { QVUtility::Json::ToJson(jsontest::Guarded{}); });
    EXPECT_EQ("Can not convert to JSON with exception 'boom'.", writeMessage);
    EXPECT_TRUE(InnerIs<std::runtime_error>(writeInner));
}

TEST(JsonTest, ToJsonWritesFieldsInOrderAndIntegerKeysAsText) {
    RecordInfo record;
    record.downloadedCount = 3;
    record.downloadedLength = 1500;
    // Group 3 is added before group 1, but std::map sorts its keys, so the expected text lists "1"
    // first.
    record.groupRecordInfos[3] = {1, 500};
    record.groupRecordInfos[1] = {2, 1000};
    const std::string text = QVUtility::Json::ToJson(record);
    EXPECT_EQ(R"({"versionMD5":null,"downloadedCount":3,"downloadedLength":1500,"groupRecordInfos":)"
              R"({"1":{"downloadedCount":2,"downloadedLength":1000},)"
              R"("3":{"downloadedCount":1,"downloadedLength":500}}})",
              text);

    // The converting read turns the member names back into the integer keys.
    EXPECT_EQ(record, QVUtility::Json::ToObjectBeta<RecordInfo>(text));

    JsonDictionary fields;
    // Unlike std::map, JsonDictionary keeps insertion order, so b stays ahead of a. The double 2.0
    // keeps its decimal part, so reading it again gives a double and not an integer.
    fields.Set("b", 1);
    fields.Set("a", 2.0);
    fields.Set("c", JsonList{"x", nullptr, false});
    EXPECT_EQ(R"({"b":1,"a":2.0,"c":["x",null,false]})", QVUtility::Json::ToJson(fields));
}

TEST(JsonTest, ToObjectBetaConvertsMapKeysWhileToObjectKeepsText) {
    const char* groups = R"({"groupRecordInfos":{"1":{"downloadedCount":2},"-4":{"downloadedLength":9}}})";
    auto record = QVUtility::Json::ToObjectBeta<RecordInfo>(groups);
    ASSERT_EQ(2u, record.groupRecordInfos.size());
    // Each group names only one of its two members; the other keeps its default of 0.
    EXPECT_EQ(2, record.groupRecordInfos.at(1).downloadedCount);
    EXPECT_EQ(9, record.groupRecordInfos.at(-4).downloadedLength);

    auto settings =
        QVUtility::Json::ToObjectBeta<jsontest::Settings>(R"({"channels":{"1":"alpha","2":"beta"}})");
    // Enum keys are matched by number: "2" becomes Channel::Beta.
    EXPECT_EQ("beta", settings.channels.at(jsontest::Channel::Beta));

    auto texts = QVUtility::Json::ToObject<std::map<std::string, int>>(R"({"7":1,"x":2})");
    EXPECT_EQ((std::map<std::string, int>{{"7", 1}, {"x", 2}}), texts);

    // Text keys cannot go into an integer map, and a key that is no number cannot be converted.
    auto [plainMessage, plainInner] = FailureOf([&] { QVUtility::Json::ToObject<RecordInfo>(groups); });
    EXPECT_TRUE(InnerIs<JsonException>(plainInner)) << plainMessage;
    // The keys are a word, a fraction, empty text and a number beyond the int maximum of
    // 2147483647; none may be rounded, cut or read as 0.
    for (const char* badKey : {R"({"x":1})", R"({"1.5":1})", R"({"":1})", R"({"99999999999":1})"}) {
        SCOPED_TRACE(badKey);
        EXPECT_THROW((QVUtility::Json::ToObjectBeta<std::map<int, int>>(badKey)), StageworkException);
    }
}

TEST(JsonTest, ReadFailsForAMemberTheRecordLacksAndForValuesThatDoNotFit) {
    auto [message, inner] =
        FailureOf([] { QVUtility::Json::ToObject<GroupRecordInfo>(R"({"downloadedCount":1,"bogus":2})"); });
    // The inner message ends with the quoted 'bogus' and the wrapper adds its own closing quote,
    // hence the two quotes before the full stop.
    EXPECT_EQ(
        "Can not convert to object with exception 'The type GroupRecordInfo doesn't have the property "
        "'bogus''.",
        message);

    // In turn: text, null and a fraction for an int, a number too large for an int, an array for a
    // map, and a number for a text.
    for (const char* text :
         {R"({"downloadedCount":"x"})", R"({"downloadedCount":null})", R"({"downloadedCount":1.5})",
          R"({"downloadedCount":10000000000})", R"({"groupRecordInfos":[1]})", R"({"versionMD5":3})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(QVUtility::Json::ToObjectBeta<RecordInfo>(text), StageworkException);
    }

    // Members the text lacks keep their defaults; null reads as empty where empty exists.
    auto settings = QVUtility::Json::ToObject<jsontest::Settings>(
        R"({"name":null,"weights":[1,2.5],"extra":{"k":[1]},"on":true})");
    EXPECT_EQ("", settings.name);
    // The integer 1 is accepted where a double is wanted; the opposite direction, 1.5 into an int,
    // is refused above.
    EXPECT_EQ((std::vector<double>{1.0, 2.5}), settings.weights);
    EXPECT_TRUE(settings.on);
    EXPECT_EQ(JsonValue(JsonList{1}), *settings.extra.Find("k"));
}

// Notes when it is destroyed, which is when the reader closes it.
class TrackedStream : public std::istringstream {
  public:
    TrackedStream(std::string bytes, bool* closed) : std::istringstream(std::move(bytes)), closed_(closed) {}
    ~TrackedStream() override { *closed_ = true; }

  private:
    // Points to a flag in the test, which must outlive the stream because the destructor writes to
    // it.
    bool* closed_;
};

TEST(JsonTest, StreamFormHonoursAByteOrderMarkAndClosesTheStream) {
    struct StreamCase {
        const char* name;
        std::string bytes;
    };
    // The length is given because a zero byte would otherwise end the text early. Two bytes of
    // mark plus nine characters of two bytes each make 20.
    const std::string utf16le("\xFF\xFE{\0\"\0k\0\"\0:\0\"\0\xE9\0\"\0}\0", 20);
    const std::string utf16be("\xFE\xFF\0{\0\"\0k\0\"\0:\0\"\0\xE9\0\"\0}", 20);
    const StreamCase cases[] = {
        {"plain", "{\"k\":\"\xC3\xA9\"}"},
        {"utf-8 mark", "\xEF\xBB\xBF{\"k\":\"\xC3\xA9\"}"},
        {"utf-16le mark", utf16le},
        {"utf-16be mark", utf16be},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        // The unique_ptr hands the stream over, and the flag is checked right after the call, so
        // the stream must be gone by the time ToObject returns.
        auto dic =
            QVUtility::Json::ToObject<JsonDictionary>(std::make_unique<TrackedStream>(c.bytes, &closed));
        EXPECT_TRUE(closed);
        // Whichever encoding came in, the text held in memory is UTF-8: the single unit E9 in
        // UTF-16 becomes the two bytes C3 A9.
        EXPECT_EQ("\xC3\xA9", Json::JsonExtension::ReadValue<std::string>(dic, "k"));
    }

    bool closed = false;
    EXPECT_THROW(
        QVUtility::Json::ToObject<GroupRecordInfo>(std::make_unique<TrackedStream>("{oops", &closed)),
        StageworkException);
    // The stream must be released on the failing path as well.
    EXPECT_TRUE(closed);
}

TEST(JsonDictionaryParserTest, NumbersKeysAndLargeObjects) {
    JsonValue root = JsonDictionaryParser::Parse(
        R"({"big":9223372036854775807,"over":18446744073709551615,"neg":-1,"e":1e2,"dup":1,"dup":"last"})");
    const auto& dic = root.As<JsonDictionary>();
    EXPECT_EQ(INT64_MAX, dic.Find("big")->As<int64_t>());
    EXPECT_TRUE(dic.Find("over")->IsDouble());  // beyond 64 signed bits
    EXPECT_EQ(-1, dic.Find("neg")->As<int64_t>());
    EXPECT_EQ(100.0, dic.Find("e")->As<double>());
    // Six members were read but dup appears twice, which leaves five entries.
    EXPECT_EQ(5u, dic.Count());
    EXPECT_EQ("last", dic.Find("dup")->As<std::string>());
    EXPECT_EQ("dup", (dic.begin() + 4)->key);  // a repeated key keeps its first place

    // Zero with a large exponent is still zero, and 1e-400 is too small for a double and reads as
    // 0.0. The text -0 has neither point nor exponent, so it stays an integer, while 5e-324, the
    // smallest positive double, must survive.
    const JsonList numbers = JsonDictionaryParser::Parse("[0e55,1e-400,-0,0.1,5e-324]").As<JsonList>();
    EXPECT_EQ((JsonList{0.0, 0.0, int64_t{0}, 0.1, 5e-324}), numbers);
    EXPECT_TRUE(numbers[0].IsDouble());
    // The first two are too large for a double. The others are not JSON numbers: two words, a
    // leading zero and a point with no digit after it.
    for (const char* text : {"1e400", "[-1e999]", "NaN", "[Infinity]", "01", "1."}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonDictionaryParser::Parse(text), JsonException);
    }

    // Many keys go through the dictionary's index; every one is found and order stays.
    std::string text = "{";
    for (int i = 0; i < 5000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    // Repeats a key that already exists, so the count must stay at 5000 while the value changes
    // from 17 to -17.
    text += ",\"k17\":-17}";
    JsonValue many = JsonDictionaryParser::Parse(text);
    auto& manyDic = *many.Get<JsonDictionary>();
    ASSERT_EQ(5000u, manyDic.Count());
    EXPECT_EQ(-17, manyDic.Find("k17")->As<int64_t>());
    EXPECT_EQ(4999, manyDic.Find("k4999")->As<int64_t>());
    EXPECT_EQ(nullptr, manyDic.Find("k5000"));
    // Removing the first entry moves k1 to the front, and a lookup by key must still land on the
    // right entry afterwards.
    EXPECT_TRUE(manyDic.Remove("k0"));
    EXPECT_EQ("k1", manyDic.begin()->key);
    EXPECT_EQ(1, manyDic.Find("k1")->As<int64_t>());
    EXPECT_FALSE(manyDic.ContainsKey("k0"));
}

TEST(JsonExtensionTest, ReadValueGivesTheDefaultForMissingOrNullAndFailsOnAnotherType) {
    auto dic =
        QVUtility::Json::ToObject<JsonDictionary>(R"({"on":true,"n":5,"x":1.5,"s":"t","z":null,"d":{}})");
    using Json::JsonExtension;
    EXPECT_FALSE(JsonExtension::ReadValue<bool>(dic, "missing"));
    EXPECT_EQ(0, JsonExtension::ReadValue<int64_t>(dic, "missing"));
    // The key z is present but holds null, which reads the same as a missing key.
    EXPECT_EQ("", JsonExtension::ReadValue<std::string>(dic, "z"));
    EXPECT_TRUE(JsonExtension::ReadValue<bool>(dic, "on"));
    EXPECT_EQ(5, JsonExtension::ReadValue<int64_t>(dic, "n"));
    EXPECT_EQ("t", JsonExtension::ReadValue<std::string>(dic, "s"));
    EXPECT_TRUE(JsonExtension::ReadValue<JsonDictionary>(dic, "d").Empty());
    // The stored type must match exactly: 1.5 is not cut to 1, and the integer 5 is not turned
    // into text.
    EXPECT_THROW(JsonExtension::ReadValue<int64_t>(dic, "x"), InvalidCastException);
    EXPECT_THROW(JsonExtension::ReadValue<std::string>(dic, "n"), InvalidCastException);
}

}  // namespace
}  // namespace QVFramework
