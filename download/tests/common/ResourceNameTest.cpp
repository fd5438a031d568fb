/*
 * Checks the name type that resources are sorted and looked up by. A name carries a priority that
 * decides its place in a sort but has no part in equality or hashing, so a table finds an entry
 * whatever priority the key was made with. Copies share one text, and a second pair of hash and
 * equality functors lets a plain string view look up a name without building one. The last test
 * follows a ResourceInfo to the path it is loaded from.
 */
#include "download/common/ResourceName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "download/common/ResourceInfo.h"
#include "download/common/ResourceNameComparer.h"
#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download {
namespace {

using Pair = std::pair<std::string, int>;

// Equality of names ignores the priority, so comparing the names themselves would let a wrong
// priority pass; the pairs compare both.
std::vector<Pair> Pairs(const std::vector<ResourceName>& names) {
    std::vector<Pair> out;
    for (const ResourceName& name : names) out.emplace_back(name.Name(), name.Priority());
    return out;
}

TEST(ResourceNameTest, SortsByPriorityThenByNameDescending) {
    std::vector<ResourceName> names{ResourceName("m", 2), ResourceName("k", 2), ResourceName("q", 1),
                                    ResourceName("a", 5)};
    // A lower number comes first, so q with 1 leads and a with 5 ends. The two names with priority
    // 2 go in descending order, m before k.
    const std::vector<Pair> wanted{{"q", 1}, {"m", 2}, {"k", 2}, {"a", 5}};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(wanted, Pairs(names));
    // Reversed first, so that the comparer has to restore the order and cannot pass by leaving the
    // list alone.
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(), ResourceNameComparer::Less{});
    EXPECT_EQ(wanted, Pairs(names));
    EXPECT_GT(ResourceName("a").CompareTo(nullptr), 0) << "nothing comes first";
}

TEST(ResourceNameTest, EqualByNameWhateverThePriority) {
    EXPECT_EQ(ResourceName("k", 2), ResourceName("k", 9));
    EXPECT_EQ(ResourceName("k", 2).HashCode(), ResourceName("k", 9).HashCode());
    EXPECT_NE(ResourceName("k", 2), ResourceName("K", 2));

    std::unordered_map<ResourceName, int, ResourceNameComparer::Hash, ResourceNameComparer::Equal> table;
    table.emplace(ResourceName("ui/a.bundle", 0), 1);
    // Stored with priority 0 and looked up with 3: the hash and the equality must both leave the
    // priority out, or the lookup would miss.
    EXPECT_EQ(1u, table.count(ResourceName("ui/a.bundle", 3)));
}

TEST(ResourceNameTest, AnEmptyNameIsRefused) {
    try {
        ResourceName name("");
        FAIL() << "no exception";
    } catch (const StageworkException& e) {
        EXPECT_STREQ("Resource name is invalid.", e.what());
    }
}

TEST(ResourceNameTest, CopiesShareTheTextAndTablesFindANameByItsText) {
    ResourceName name(std::string(40, 'n') + "/a.bundle", 2);
    const ResourceName copy = name;
    const ResourceName other = name.WithPriority(5);
    // The addresses are compared, not the characters: an equal text held in a second buffer would
    // fail here.
    EXPECT_EQ(name.Name().data(), copy.Name().data());
    EXPECT_EQ(name.Name().data(), other.Name().data());
    EXPECT_EQ(5, other.Priority());
    EXPECT_EQ(2, name.Priority());
    const ResourceName moved = std::move(name);
    EXPECT_EQ(copy.Name(), moved.Name());
    EXPECT_EQ(copy.Name(), name.Name())
        << "a moved-from name keeps its text";  // NOLINT(bugprone-use-after-move)

    std::unordered_map<ResourceName, int, ResourceNameComparer::TextHash, ResourceNameComparer::TextEqual>
        table;
    table.emplace(ResourceName("ui/a.bundle", 1), 1);
    EXPECT_EQ(1u, table.count(std::string_view("ui/a.bundle")));
    EXPECT_EQ(0u, table.count(std::string_view("ui/b.bundle")));
    // Both hashes must agree on the same text, since a table hashes the stored name one way and
    // the string view another when it looks for the bucket.
    EXPECT_EQ(ResourceNameComparer::Hash()(ResourceName("ui/a.bundle")),
              ResourceNameComparer::TextHash()(std::string_view("ui/a.bundle")));
}

TEST(ResourceNameTest, AResourceInfoPointsAtTheVersionFolderOrTheShippedCopy) {
    ResourceInfo info(ResourceName("ui/a.bundle", 2), 70, "7d79", 70, false, false);
    EXPECT_TRUE(info.NeedUpdate());
    EXPECT_FALSE(info.Ready());
    info.MarkReady();
    EXPECT_TRUE(info.Ready());
    // With no first version given, the path is the read-write root, the version 1.0.5 and the
    // name, and the backslashes of the root come out as forward slashes.
    info.UpdateResourcePath({}, "1.0.5", "C:\\data\\assetbundles", "/pkg/assetbundles");
    EXPECT_EQ("C:/data/assetbundles/1.0.5/ui/a.bundle", info.ResourceAbsolutePath());
    info.MarkDelete = true;
    // Marked for deletion and given 1.0.4 as the first version, the same info now points below the
    // second root, with no version folder in the path.
    info.UpdateResourcePath("1.0.4", "1.0.5", "/data/assetbundles", "/pkg/assetbundles");
    EXPECT_EQ("/pkg/assetbundles/ui/a.bundle", info.ResourceAbsolutePath());
}

}  // namespace
}  // namespace QVFramework::Download
