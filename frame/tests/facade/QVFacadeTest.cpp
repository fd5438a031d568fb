// The facade with only the frame's own managers installed: the fields of the higher libraries stay empty.
#include "frame/facade/QVFacade.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/PackageSettings.h"
#include "frame/InstallFrame.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/facade/QVUpdate.h"
#include "frame/pool/ConfigAssetManager.h"
#include "frame/pool/ObjectPoolManager.h"
#include "frame/presentation/LanguageManager.h"
#include "frame/tests/facade/RecordingEntry.h"

namespace QV {
namespace {

using testing::RecordingEntry;
using Names = std::vector<std::string>;

class QVFacadeTest : public ::testing::Test {
  protected:
    // Installs without calling Init, so that each test makes that call itself. The capture is a
    // member and thus already exists when this body runs.
    QVFacadeTest() { InstallFrame(engine::PackageSettings{}, nullptr); }
    ~QVFacadeTest() override { QVFacade::UnInit(); }
    ManagerCallCapture calls_;
};

TEST_F(QVFacadeTest, UninstalledFieldsAreSkippedLikeEmptyOnes) {
    QVFacade::Init();
    QVFacade::Update();
    // The order is part of the check. The teardown below is not its reverse: ConfigAssetManager
    // goes first, then ObjectPoolManager, then LanguageManager.
    EXPECT_EQ((Names{"ObjectPoolManager", "LanguageManager", "ConfigAssetManager"}), calls_.Managers("Init"));
    EXPECT_TRUE(calls_.Managers("Update").empty());
    EXPECT_NE(nullptr, QVFacade::Updates());
    EXPECT_EQ(QVFacade::Updates(), QVUpdate::Instance());
    EXPECT_EQ(nullptr, QVFacade::ResMgr());
    EXPECT_EQ(nullptr, QVFacade::WnetMgr());
    EXPECT_EQ(nullptr, QVFacade::PageMgr());

    QVFacade::UnInit();
    EXPECT_EQ((Names{"ConfigAssetManager", "ObjectPoolManager", "LanguageManager"}),
              calls_.Managers("Destroy"));
    EXPECT_EQ(nullptr, QVFacade::Updates());
    // The facade's field and the class's own Instance have to be emptied together, or one of them
    // would still point to a destroyed object.
    EXPECT_EQ(nullptr, QVUpdate::Instance());
    EXPECT_EQ(nullptr, QVFacade::ObjectPoolMgr());
    EXPECT_EQ(nullptr, ObjectPoolManager::Instance());

    // Drops the recorded Init and Destroy calls, so whatever is found afterwards comes from the
    // second UnInit alone.
    calls_.Clear();
    QVFacade::UnInit();  // nothing left to destroy
    EXPECT_TRUE(calls_.Calls().empty());
}

TEST_F(QVFacadeTest, AThrowingUpdateEntryPropagatesOutOfTheFacade) {
    QVFacade::Init();
    std::vector<std::string> journal;
    RecordingEntry failing{"failing", journal};
    failing.step = [] { throw std::runtime_error("entry failed"); };
    QVFacade::Updates()->AddUpdate(&failing);
    EXPECT_THROW(QVFacade::Update(), std::runtime_error);
    // The entry is a local and dies before the fixture's UnInit, so it must leave the list while
    // it still exists.
    QVFacade::Updates()->Remove(&failing);
}

TEST_F(QVFacadeTest, AnEntryMayTearTheFacadeDownDuringItsPass) {
    QVFacade::Init();
    std::vector<std::string> journal;
    RecordingEntry closing{"closing", journal}, after{"after", journal};
    // The list is torn down from inside its own pass. The pass has to stop there, so after is
    // never stepped and the journal holds only closing.
    closing.step = [] { QVFacade::UnInit(); };
    QVFacade::Updates()->AddUpdate(&closing);
    QVFacade::Updates()->AddUpdate(&after);
    QVFacade::Update();
    EXPECT_EQ(Names{"closing"}, journal);
    EXPECT_EQ(nullptr, QVFacade::Updates());

    QVFacade::Init();  // a fresh set
    // The entry that was still registered at teardown does not carry over into the new list.
    EXPECT_EQ(0u, QVFacade::Updates()->Count());
}

}  // namespace
}  // namespace QV
