/*
 * Checks how an asset id becomes a path below the read-only or the read-write root, and which old
 * version folders may be deleted. The stored first-pack version decides first: unless its major
 * and minor parts agree with the application's, ids resolve to the shipped content. Once they
 * agree, a file is read from the read-write root if the installed list names it with the size it
 * has on disk and it is no link. The list is held in memory from Setup until
 * OnDownloadStateChanged, so a test that rewrites it must send that notice. Preferences and the
 * SDK function are shared state outside the component.
 */
#include "download/layout/ResourceComponent.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/layout/VerifiedFileTable.h"
#include "download/tests/layout/LayoutFixture.h"

namespace QVFramework::Download {
namespace {

using test::LayoutFixture;
using test::Md5Of;
namespace fs = std::filesystem;

// CheckAppVersion returns true when the shipped content is to be used. This test has no fixture,
// so it configures the application and opens the preferences itself.
TEST(ResourceComponentVersionTest, TheInstalledFirstPackAppliesWhenMajorAndMinorAgree) {
    testsupport::TempFolder folder;
    engine::PackageSettings package;
    package.version = "3.7.1";
    ASSERT_TRUE(engine::Application::Configure(folder.Path(), folder.Path() / "data", package));
    ASSERT_TRUE(engine::Prefs::Open(folder.Path() / "data" / "prefs.json"));
    struct Case {
        std::optional<std::string> stored;  // nothing: no preference
        bool shipped;
    };
    // Against application 3.7.1, "3.7.112" and "3.7" share 3 and 7, so the installed pack applies
    // and the answer is false. "3.8.0" differs in the minor part and "3" has none, so both fall
    // back to the shipped content, as do an empty and a missing value.
    const Case cases[] = {{std::nullopt, true}, {"", true},         {"3", true},
                          {"3.8.0", true},      {"3.7.112", false}, {"3.7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        // Deleting first keeps the value of the previous case from leaking into the next, and
        // leaves the key absent for the case that stores nothing.
        engine::Prefs::DeleteKey(ResourceComponent::kFirstPackVersionKey);
        if (c.stored) engine::Prefs::SetString(ResourceComponent::kFirstPackVersionKey, *c.stored);
        EXPECT_EQ(c.shipped, ResourceComponent::CheckAppVersion());
    }
    std::vector<std::string> asked;
    WDownload::SetCallSdkFunction(
        [&](const std::string& name, const std::string&) -> std::optional<std::string> {
            asked.push_back(name);
            return std::string("3.8.2");
        });
    // The engine's 3.7.1 would agree with this value and give false. The SDK's answer of 3.8.2
    // takes precedence, and 7 against 8 gives true.
    engine::Prefs::SetString(ResourceComponent::kFirstPackVersionKey, "3.7.112");
    EXPECT_TRUE(ResourceComponent::CheckAppVersion());
    EXPECT_EQ(std::vector<std::string>{"AppVersion"}, asked);
    WDownload::SetCallSdkFunction([](const std::string&, const std::string&) -> std::optional<std::string> {
        return std::nullopt;  // no answer: the engine's version
    });
    EXPECT_FALSE(ResourceComponent::CheckAppVersion());
    WDownload::SetCallSdkFunction([](const std::string&, const std::string&) -> std::optional<std::string> {
        throw std::runtime_error("bridge down");
    });
    // A failing SDK call ends in the shipped content, although the engine's own version would have
    // agreed with the stored one.
    EXPECT_TRUE(ResourceComponent::CheckAppVersion()) << "never throws";
    // The function is static and would reach later tests in this process; no TearDown resets it
    // here.
    WDownload::SetCallSdkFunction({});
}

class ResourceComponentTest : public LayoutFixture {
  protected:
    std::string Resolve(const std::string& id) const { return component.GetAssetPath(id); }

    ResourceComponent component;
};

// No first-pack version is stored, so the listed and correctly sized installed copy is passed
// over.
TEST_F(ResourceComponentTest, WithTheShippedContentInUseEveryIdResolvesReadOnly) {
    WriteInstalledList({Installed("ui/a.bundle", "installed")});
    Ship("ui/a.bundle", "shipped");
    component.Setup(readWrite, readOnly, readWrite, {});
    ASSERT_TRUE(component.FirstPackUseReadOnly());
    EXPECT_EQ(readOnly + "/ui/a.bundle", Resolve(readWrite + "/ui/a.bundle")) << "also when the copy exists";
    // The separators are made uniform before the root is compared; otherwise a backslashed id
    // would not match it and would come back unresolved.
    std::string backslashed = readWrite + "/ui/a.bundle";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(readOnly + "/ui/a.bundle", Resolve(backslashed));
    // The file exists under neither root: a read-only answer is no promise that the file is there.
    EXPECT_EQ(readOnly + "/none.bundle", Resolve(readWrite + "/none.bundle"));
    // Only a leading root is replaced, and only a whole one.
    EXPECT_EQ("/cache" + readWrite + "/ui/a.bundle", Resolve("/cache" + readWrite + "/ui/a.bundle"));
    EXPECT_EQ(readWrite + "2/ui/a.bundle", Resolve(readWrite + "2/ui/a.bundle"));
    // The root occurs twice in this id. The leading one is swapped and the second stays as part of
    // the relative path, which a replace-all would break.
    EXPECT_EQ(readOnly + "/x" + readWrite + "/y", Resolve(readWrite + "/x" + readWrite + "/y"));
}

TEST_F(ResourceComponentTest, OnceTheFirstPackAppliesOnlyListedFilesOfTheirSizeAreRead) {
    // 1.2.9 agrees with the application's 1.2.3 in major and minor; the patch number plays no
    // part.
    SetFirstPackVersion("1.2.9");
    const Listed listed = Installed("ui/a.bundle", "installed");
    // The MD5 is right and "other" has 5 bytes, not 99, so the size is what rejects this entry.
    const Listed wrongSize{"ui/c.bundle", 99, Md5Of("other")};
    Install("ui/c.bundle", "other");
    Install("ui/b.bundle", "planted, unlisted");
    ASSERT_EQ(0, ::symlink((readWrite + "/ui/a.bundle").c_str(), (readWrite + "/ui/link.bundle").c_str()));
    // Followed, the link would show the 9 bytes of "installed" and the right MD5. The entry is
    // made to match that way, so that a lookup which follows links would wrongly accept it.
    const Listed link{"ui/link.bundle", 9, listed.md5};
    WriteInstalledList({listed, wrongSize, {"ui/gone.bundle", 4, Md5Of("gone")}, link});
    component.Setup(readWrite, readOnly, readWrite, {});
    ASSERT_FALSE(component.FirstPackUseReadOnly());

    struct Case {
        const char* file;
        bool readWrite;
    };
    for (const Case& c : {Case{"ui/a.bundle", true}, Case{"ui/b.bundle", false}, Case{"ui/c.bundle", false},
                          Case{"ui/gone.bundle", false}, Case{"ui/link.bundle", false}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ((c.readWrite ? readWrite : readOnly) + "/" + c.file, Resolve(readWrite + "/" + c.file));
    }
    // The size is looked at on every call; the list only when the layout is told the state changed.
    Install("ui/a.bundle", "installed, then changed");
    // The file now has 23 bytes against the 9 listed, so it drops back to the shipped copy without
    // any notice.
    EXPECT_EQ(readOnly + "/ui/a.bundle", Resolve(readWrite + "/ui/a.bundle"));
    WriteInstalledList({Installed("ui/b.bundle", "now listed")});
    // The new list and the file agree on disk, but the list in memory still lacks b.bundle.
    EXPECT_EQ(readOnly + "/ui/b.bundle", Resolve(readWrite + "/ui/b.bundle"));
    component.OnDownloadStateChanged();
    EXPECT_EQ(readWrite + "/ui/b.bundle", Resolve(readWrite + "/ui/b.bundle"));
}

// The third argument of Setup is the root that incoming ids start with. Here it equals the
// read-only root, so a shipped file's id comes back unchanged and an installed one is moved to the
// read-write root.
TEST_F(ResourceComponentTest, AnAddressRootOnTheReadOnlyRootWorksTheSame) {
    WriteInstalledList({Installed("ui/a.bundle", "installed")});
    component.Setup(readWrite, readOnly, readOnly, {});
    EXPECT_EQ(readOnly + "/ui/a.bundle", Resolve(readOnly + "/ui/a.bundle"));
    SetFirstPackVersion("1.2.0");
    // From here 1.2.0 agrees with 1.2.3, and a component that is already set up switches over
    // without a second Setup. The unlisted b.bundle stays read-only.
    component.OnDownloadStateChanged();
    EXPECT_EQ(readWrite + "/ui/a.bundle", Resolve(readOnly + "/ui/a.bundle"));
    EXPECT_EQ(readOnly + "/ui/b.bundle", Resolve(readOnly + "/ui/b.bundle"));
    EXPECT_EQ("/elsewhere" + readOnly + "/ui/a.bundle", Resolve("/elsewhere" + readOnly + "/ui/a.bundle"));
}

TEST_F(ResourceComponentTest, AnUnreadableInstalledListTrustsNothingAndSaysSo) {
    SetFirstPackVersion("1.2.0");
    Install("ui/a.bundle", "installed");
    // The literal is split because a hex escape takes in every hex digit that follows; joined, the
    // 1 would become part of the escape.
    Install("AssetBundle.json",
            "\x05"
            "1.2");
    component.Setup(readWrite, readOnly, readWrite, {});
    // The version agrees and the file exists, but a list that cannot be read vouches for no file,
    // so the shipped path is given.
    EXPECT_EQ(readOnly + "/ui/a.bundle", Resolve(readWrite + "/ui/a.bundle"));
    const auto errors = reports->OfType("WDownload");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Error", errors[0].name);
    EXPECT_EQ(0u, errors[0].extra.find("Serialize json exception "));
}

TEST_F(ResourceComponentTest, RefreshDeletesOnlyAPlainOldVersionFolder) {
    component.Setup(readWrite, readOnly, readWrite, {});
    Install("1.0.4/ui/a.bundle", "old");
    Install("keep/x", "kept");
    Install("x", "kept");
    component.RefreshResourceInfos("1.0.4", "1.0.5");
    EXPECT_FALSE(fs::exists(readWrite + "/1.0.4"));
    component.RefreshResourceInfos("1.0.5", "1.0.5");  // same version: nothing
    component.RefreshResourceInfos("", "1.0.5");

    // The explicit length 5 keeps the zero byte inside the string, where a plain literal would end
    // at "ke". "keep/.." leads back to the root itself, and "/tmp" would replace the root when
    // joined as a path.
    const std::vector<std::string> unsafe = {"..",      "../x", "a/b", ".", std::string("ke\0ep", 5),
                                             "keep/..", "/tmp"};
    for (const std::string& version : unsafe) component.RefreshResourceInfos(version, "1.0.5");
    EXPECT_EQ("kept", Read(readWrite + "/keep/x"));
    EXPECT_EQ("kept", Read(readWrite + "/x"));
    EXPECT_TRUE(fs::exists(readWrite)) << "'..' and '.' name the root and what holds it";
    std::vector<std::string> refused;
    // The whole set of rows is compared, so the successful deletion, the equal versions and the
    // empty version must have reported nothing.
    for (const auto& row : reports->OfType("WDownload")) {
        EXPECT_EQ("error", row.eventType);
        EXPECT_EQ("RefreshResourceInfos", row.name);
        refused.push_back(row.extra);
    }
    std::vector<std::string> wanted;
    for (const std::string& version : unsafe) wanted.push_back("Unsafe version folder '" + version + "'");
    EXPECT_EQ(wanted, refused);
}

}  // namespace
}  // namespace QVFramework::Download
