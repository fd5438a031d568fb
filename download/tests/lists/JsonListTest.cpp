/*
 * Pins down the JSON form of the shipped list, the remote list and the download record: what is
 * accepted, which defaults fill the gaps and the exact text written. Lists pass through a string
 * stream and a serializer, the record through QVUtility::Json, and no file is touched. Unfit list
 * text surfaces as a StageworkException with a fixed prefix, which a helper turns into a string to
 * compare. The spelling "manifiest" is part of the stored format, so changing it would make stored
 * lists read as invalid.
 */
#include "download/lists/ReadOnlyVersionListSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "download/lists/RecordInfo.h"
#include "download/lists/UpdatableVersionSerializer.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/QVUtilityJson.h"

namespace QVFramework::Download {
namespace {

// An empty result means that nothing was thrown. Searching it for a prefix does not give position
// 0, so the prefix checks below also fail when the work succeeds. Exceptions of other types pass
// through and fail the test.
std::string Failure(const std::function<void()>& work) {
    try {
        work();
    } catch (const StageworkException& e) {
        return e.what();
    }
    return "";
}

// The return type follows the serializer, a LocalVersionList or an UpdatableVersionList, and the
// caller has to name the serializer because the text gives nothing to deduce it from. A new one is
// made per call, so no state carries over between parses.
template <typename Serializer>
auto Parse(const std::string& text) {
    std::istringstream in(text);
    Serializer serializer;
    return serializer.Deserialize(in);
}

TEST(JsonListTest, TheShippedListTakesAByteOrderMarkUnknownAndMissingMembers) {
    // The byte order mark needs a literal of its own, since escapes are not interpreted inside the
    // raw strings that follow.
    const LocalVersionList list = Parse<ReadOnlyVersionListSerializer>(
        "\xEF\xBB\xBF"
        R"({"version":"0.1.0","builder":"ci","manifiest":[)"
        R"({"zipPath":"z.zip","path":"ui/a.bundle","assetsPath":["Assets/a.png"],"md5":"aa","size":7,"priority":2,"extra":{"x":[1]}},)"
        R"({"path":"b.bundle"}]})");
    EXPECT_EQ("0.1.0", list.version);
    ASSERT_EQ(2u, list.manifiest.size());
    const Resource& a = list.manifiest[0];
    EXPECT_EQ(std::optional<std::string>("z.zip"), a.zipPath);
    EXPECT_EQ("ui/a.bundle", a.FilePath());
    EXPECT_EQ((std::optional<std::vector<std::string>>{{"Assets/a.png"}}), a.assetsPath);
    EXPECT_EQ("aa", a.CompressedMd5());
    EXPECT_EQ(7, a.CompressedSize());
    EXPECT_EQ(2, a.priority);
    const Resource& b = list.manifiest[1];
    // Comparing with a default entry that has just its path set covers the remaining members at
    // once, including those a later change may add to the comparison.
    Resource onlyPath;
    onlyPath.path = "b.bundle";
    EXPECT_EQ(onlyPath, b) << "absent members keep their defaults";
    // The other spelling is skipped like an unknown member, so the result is an invalid list
    // rather than an exception.
    EXPECT_FALSE(Parse<ReadOnlyVersionListSerializer>(R"({"manifest":[{"path":"a"}]})").IsValid())
        << "only the stored spelling \"manifiest\" is the list";
}

TEST(JsonListTest, TheRemoteListIsValidOnlyOnceParsed) {
    // The false in the text is ignored and a successful parse sets the flag itself.
    const UpdatableVersionList list = Parse<UpdatableVersionSerializer>(
        R"({"version":"1.0.5","createDate":"2024-06-07","isValid":false,"manifiest":[{"path":"a","md5":"m","size":1,"priority":3}]})");
    EXPECT_TRUE(list.isValid) << "isValid is no member of the text";
    EXPECT_EQ("2024-06-07", list.createDate);
    ASSERT_EQ(1u, list.GetResources().size());
    EXPECT_EQ(3, list.GetResources()[0].priority);
    // A list that was not parsed throws here; an empty result could be mistaken for a version with
    // no resources.
    EXPECT_EQ("Data is invalid.", Failure([] { UpdatableVersionList{}.GetResources(); }));
}

TEST(JsonListTest, WhatDoesNotFitFailsAsASerializeFailure) {
    // 2147483648 and -2147483649 lie one step outside the 32-bit range and must fail rather than
    // wrap. The others are an object in place of the array, a cut-off text, an empty text and an
    // array at the top level. Both serializers have to refuse them in the same way.
    for (const char* text : {R"({"manifiest":[{"path":"a","size":2147483648}]})",
                             R"({"manifiest":[{"path":"a","priority":-2147483649}]})",
                             R"({"manifiest":{"path":"a"}})", R"({"version":"1",)", "", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(
            0u, Failure([&] { Parse<UpdatableVersionSerializer>(text); }).find("Serialize json exception "));
        EXPECT_EQ(0u, Failure([&] {
                          Parse<ReadOnlyVersionListSerializer>(text);
                      }).find("Serialize json exception "));
    }
    // The largest 32-bit value still passes, which places the limit exactly between this number
    // and the first case above.
    EXPECT_EQ(
        2147483647,
        Parse<ReadOnlyVersionListSerializer>(R"({"manifiest":[{"size":2147483647}]})").manifiest[0].size);
}

TEST(JsonListTest, TheJsonListsWriteWhatTheyRead) {
    UpdatableVersionList remote;
    remote.version = "1.0.5";
    Resource entry;
    entry.path = "a";
    entry.md5 = "m";
    entry.size = 1;
    entry.priority = 3;
    remote.manifiest.push_back(entry);
    std::ostringstream out;
    UpdatableVersionSerializer serializer;
    EXPECT_TRUE(serializer.Serialize(out, remote));
    // Unset optional members are written as null rather than left out, and isValid does not
    // appear. The comparison is of whole text, so member order and spacing count too.
    EXPECT_EQ(
        R"({"version":"1.0.5","createDate":"","manifiest":[{"zipPath":null,"path":"a","assetsPath":null,"md5":"m","size":1,"priority":3}]})",
        out.str());
    // Just the entries are compared, because parsing sets isValid and the list built by hand does
    // not have it set.
    EXPECT_EQ(remote.manifiest, Parse<UpdatableVersionSerializer>(out.str()).manifiest);
}

TEST(JsonListTest, TheRecordIsExactlyItsTextAndReadsBackItsIntegerKeys) {
    RecordInfo record;
    record.versionMD5 = "7d793037a0760186574b0282f2f435e7";
    record.downloadedCount = 4;
    // Beyond the 32-bit range, so a narrower counter would show up in the text. It is the sum of
    // the two groups, 5000000000 + 7, as the count 4 is 3 + 1.
    record.downloadedLength = 5000000007;
    // Group 4 goes in before group 0, yet the text lists 0 first: the order comes from the keys,
    // not from insertion.
    record.groupRecordInfos[4] = {3, 5000000000};
    record.groupRecordInfos[0] = {1, 7};
    const std::string text = QVUtility::Json::ToJson(record);
    EXPECT_EQ(
        R"({"versionMD5":"7d793037a0760186574b0282f2f435e7","downloadedCount":4,"downloadedLength":5000000007,)"
        R"("groupRecordInfos":{"0":{"downloadedCount":1,"downloadedLength":7},"4":{"downloadedCount":3,"downloadedLength":5000000000}}})",
        text);
    const RecordInfo back = QVUtility::Json::ToObjectBeta<RecordInfo>(text);
    EXPECT_EQ(record, back);
    // JSON object keys are strings, so "0" and "4" must turn back into integers; one hit for each
    // gives 2.
    EXPECT_EQ(2u, back.groupRecordInfos.count(0) + back.groupRecordInfos.count(4));
    // An MD5 that was not set is written as null, not as an empty string, and a record without
    // groups keeps an empty object.
    EXPECT_EQ(R"({"versionMD5":null,"downloadedCount":0,"downloadedLength":0,"groupRecordInfos":{}})",
              QVUtility::Json::ToJson(RecordInfo{}));
}

}  // namespace
}  // namespace QVFramework::Download
