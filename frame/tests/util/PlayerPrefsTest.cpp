/*
 * Checks that PlayerPrefs reads and writes the same store as engine::Prefs, and that Save puts it
 * on disk.
 */
#include "frame/util/PlayerPrefs.h"

#include <gtest/gtest.h>

#include "engine/content/Prefs.h"
#include "tools/testsupport/TempFolder.h"

namespace QVEngineUtil {
namespace {

TEST(PlayerPrefsTest, StringsReachTheEnginePreferencesAndSurviveSave) {
    testsupport::TempFolder temp;
    const auto file = temp.Path() / "prefs.json";
    ASSERT_TRUE(engine::Prefs::Open(file));

    EXPECT_EQ("fallback", PlayerPrefs::GetString("hotupdate_version", "fallback"));
    PlayerPrefs::SetString("hotupdate_version", "1.2.3");
    EXPECT_EQ("1.2.3", engine::Prefs::GetString("hotupdate_version", ""));
    EXPECT_TRUE(PlayerPrefs::Save());

    // Clearing memory and reopening the file proves the next value comes from disk, not from what
    // SetString left behind.
    engine::Prefs::DeleteAll();
    ASSERT_TRUE(engine::Prefs::Open(file));
    EXPECT_EQ("1.2.3", PlayerPrefs::GetString("hotupdate_version", ""));
    engine::Prefs::DeleteAll();
}

}  // namespace
}  // namespace QVEngineUtil
