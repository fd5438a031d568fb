// The facade with every library's managers installed, as the client runs it.
#include "frame/facade/QVFacade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/preload/ResourcePrealoder.h"
#include "assets/resource/ResourceManager.h"
#include "battle/InstallBattle.h"
#include "battle/camera/CameraManager.h"
#include "battle/effect/EffectManager.h"
#include "engine/content/PackageSettings.h"
#include "frame/InstallFrame.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/facade/QVUpdate.h"
#include "frame/pool/ConfigAssetManager.h"
#include "frame/pool/ObjectPoolManager.h"
#include "frame/presentation/LanguageManager.h"
#include "net/InstallNet.h"
#include "net/script/WNetManager.h"
#include "ui/InstallUi.h"
#include "ui/page/PageManager.h"

namespace QV {
namespace {

using Names = std::vector<std::string>;

// The facade's fields by manager name, with what each holds and the class's single instance.
struct Field {
    const char* name;
    // Read anew at each call, so the same table serves before Init, in the middle of it and after
    // UnInit.
    std::function<const void*()> held;
    std::function<const void*()> instance;
};
// T follows from the accessor's return type, so the field and the single instance it is compared
// with belong to the same class. As plain addresses, managers of unrelated types fit one table.
template <typename T>
Field MakeField(const char* name, T* (*held)()) {
    return {name, [held]() -> const void* { return held(); }, []() -> const void* { return T::Instance(); }};
}
// The names must be those that ManagerCallCapture reports, since the tests match a call to its
// field by name.
const std::vector<Field> kFields = {
    MakeField("QVUpdate", &QVFacade::Updates),
    MakeField("WNetManager", &QVFacade::WnetMgr),
    MakeField("ResourceManager", &QVFacade::ResMgr),
    MakeField("ResourcePrealoder", &QVFacade::ResPreloader),
    MakeField("ObjectPoolManager", &QVFacade::ObjectPoolMgr),
    MakeField("EffectManager", &QVFacade::EffMgr),
    MakeField("LanguageManager", &QVFacade::LanguageManager),
    MakeField("ConfigAssetManager", &QVFacade::ConfigAssetManager),
    MakeField("PageManager", &QVFacade::PageMgr),
    MakeField("CameraManager", &QVFacade::CameraManager),
};

// QVUpdate records no Init of its own. It stands first because its field must already be filled
// when WNetManager's Init runs.
const Names kInitOrder = {"QVUpdate",          "WNetManager",   "ResourceManager", "ResourcePrealoder",
                          "ObjectPoolManager", "EffectManager", "LanguageManager", "ConfigAssetManager",
                          "PageManager",       "CameraManager"};
// QVUpdate records no Destroy either, but its place counts: its field must still be filled at
// WNetManager's Destroy and empty at LanguageManager's.
const Names kDestroyOrder = {"EffectManager",     "PageManager",    "ConfigAssetManager", "ResourcePrealoder",
                             "ObjectPoolManager", "WNetManager",    "QVUpdate",           "LanguageManager",
                             "CameraManager",     "ResourceManager"};

// The filled fields, in kFields order.
Names FilledFields() {
    Names filled;
    for (const Field& f : kFields) {
        if (f.held() != nullptr) filled.push_back(f.name);
    }
    return filled;
}

// `names` in kFields order.
Names Sorted(const Names& names) {
    // Walking kFields instead of `names` gives a fixed order and drops duplicates, so two sets of
    // managers can be compared as vectors.
    Names sorted;
    for (const Field& f : kFields) {
        if (std::find(names.begin(), names.end(), f.name) != names.end()) sorted.push_back(f.name);
    }
    return sorted;
}
// The managers of `order` up to and including `last`, or those after it.
Names UpTo(const Names& order, const std::string& last) {
    // `last` must be in `order`, as the + 1 steps past the element found. For kInitOrder and
    // "ResourceManager" the result is QVUpdate, WNetManager and ResourceManager.
    const auto end = std::find(order.begin(), order.end(), last) + 1;
    return Sorted(Names(order.begin(), end));
}
Names After(const Names& order, const std::string& last) {
    // The same precondition as in UpTo. For the last name of the order the result is empty.
    const auto begin = std::find(order.begin(), order.end(), last) + 1;
    return Sorted(Names(begin, order.end()));
}

// Stands in the update list, so that the list's turn shows among the managers' updates.
class ListTurn : public IUpdate {
  public:
    void Update() override { ManagerCallCapture::Record("QVUpdate", "Update", 0); }
};

class QVFacadeTest : public ::testing::Test {
  protected:
    // Runs once for all tests of the suite; the installed libraries stay while each test makes and
    // destroys its own managers.
    static void SetUpTestSuite() {
        const engine::PackageSettings settings;
        ASSERT_TRUE(InstallFrame(settings, nullptr) && InstallAssets(settings, nullptr) &&
                    InstallNet(settings, nullptr) && InstallUi(settings, nullptr) &&
                    InstallBattle(settings, nullptr));
    }
    // Runs even when an assertion ended the test early, so the next one starts with an empty
    // facade. After a test that called UnInit itself, this is a second UnInit.
    ~QVFacadeTest() override { QVFacade::UnInit(); }
};

TEST_F(QVFacadeTest, InitMakesEachManagerStoresItAndInitialisesItInOrder) {
    std::vector<std::string> problems;
    // The check has to run during each call, because the fields filled at that moment cannot be
    // read back later. Mismatches are gathered and compared once at the end.
    ManagerCallCapture calls([&](const ManagerCallCapture::Call& call) {
        if (call.call != "Init") return;
        // Every manager made so far, this one included, is stored before its Init runs; none after it.
        if (FilledFields() != UpTo(kInitOrder, call.manager))
            problems.push_back("fields at " + call.manager + "'s Init");
        for (const Field& f : kFields) {
            if (f.name == call.manager && f.held() != f.instance())
                problems.push_back(call.manager + " instance");
        }
    });
    QVFacade::Init();
    // Also shows that the observer saw all nine Inits; without that, an empty `problems` would
    // prove nothing.
    EXPECT_EQ(Names(kInitOrder.begin() + 1, kInitOrder.end()), calls.Managers("Init"));
    EXPECT_EQ(Names{}, problems);
    EXPECT_EQ(Sorted(kInitOrder), FilledFields());

    // A copy, so its size stays that of the first round.
    const auto first = calls.Calls();
    QVFacade::Init();
    EXPECT_EQ(first.size(), calls.Calls().size());  // a second Init does nothing
}

TEST_F(QVFacadeTest, UpdateTicksSevenManagersInOrder) {
    QVFacade::Init();
    ListTurn listTurn;
    QVFacade::Updates()->AddUpdate(&listTurn);
    ManagerCallCapture calls;
    QVFacade::Update();
    EXPECT_EQ((Names{"ResourceManager", "WNetManager", "EffectManager", "ResourcePrealoder", "QVUpdate",
                     "PageManager", "CameraManager"}),
              calls.Managers("Update"));
    // The list was given a pointer to a local object, which must be out of it before the test
    // returns and the fixture runs UnInit.
    QVFacade::Updates()->Remove(&listTurn);
}

TEST_F(QVFacadeTest, UnInitDestroysInOrderAndEmptiesEveryField) {
    QVFacade::Init();
    std::vector<std::string> problems;
    ManagerCallCapture calls([&](const ManagerCallCapture::Call& call) {
        if (call.call != "Destroy") return;
        // The managers destroyed before this one are gone; this one and the later ones are still there.
        const Names expected = Sorted([&] {
            Names left = After(kDestroyOrder, call.manager);
            left.push_back(call.manager);
            return left;
        }());
        if (FilledFields() != expected) problems.push_back("fields at " + call.manager + "'s Destroy");
    });
    QVFacade::UnInit();
    Names destroyed = calls.Managers("Destroy");
    EXPECT_EQ(Names{}, problems);
    Names stubs = kDestroyOrder;
    std::erase(stubs, "QVUpdate");
    EXPECT_EQ(stubs, destroyed);
    EXPECT_EQ(Names{}, FilledFields());
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        // The facade's field and the class's own instance pointer are separate, so both are
        // checked.
        EXPECT_EQ(nullptr, f.instance());
    }
}

TEST_F(QVFacadeTest, InitAfterUnInitMakesNewManagers) {
    ManagerCallCapture calls;
    QVFacade::Init();
    QVFacade::UnInit();
    QVFacade::Init();
    std::vector<int> firstRound, secondRound;
    bool destroyed = false;
    for (const auto& call : calls.Calls()) {
        // The first Destroy divides the rounds: an Init recorded before it belongs to the first,
        // one after it to the second.
        if (call.call == "Destroy") destroyed = true;
        if (call.call == "Init") (destroyed ? secondRound : firstRound).push_back(call.instance);
    }
    // Ten managers less QVUpdate. The counts also keep the loop below from passing on an empty
    // round.
    ASSERT_EQ(9u, firstRound.size());
    ASSERT_EQ(9u, secondRound.size());
    // Serials are compared, not addresses, since a new manager may be placed where a destroyed one
    // was.
    for (int serial : secondRound) {
        EXPECT_EQ(firstRound.end(), std::find(firstRound.begin(), firstRound.end(), serial));
    }
    EXPECT_EQ(Sorted(kInitOrder), FilledFields());
}

}  // namespace
}  // namespace QV
