// Scripts drive one volume's radial blur through the controller and read and write component parameters,
// through a real interpreter.

#include <gtest/gtest.h>

#include <memory>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "frame/tests/RunScript.h"
#include "render/post/AdditionalVolumeComponents.h"
#include "render/post/VolumeCtrl.h"
#include "render/wrap_Render.h"

namespace QV::NR {
namespace {

// Gives the tests two volumes, each with an empty profile of its own, and an interpreter that sees
// them as the globals vol and other. The controller is shared, so both SetUp and TearDown clear
// its volume.
class VolumeCtrlBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterAdditionalVolumeComponents();
        // A volume still held from an earlier test would point at an object that is gone, and the
        // script's first checks need a controller without one.
        VolumeCtrl::Instance()->m_Volume = nullptr;
        RegisterRenderScriptClasses(env);
        // The loop goes through pointers to the two members so that it can assign them. Separate
        // profiles matter: with a shared one, a component made for vol would also turn up in
        // other.
        for (engine::Volume** v : {&volume, &other}) {
            *v = engine::Node::Create("Volume")->AddComponent<engine::Volume>();
            (*v)->profile = std::make_shared<engine::VolumeProfile>();
        }
        env.Global().Set("vol", volume);
        env.Global().Set("other", other);
    }
    void TearDown() override { VolumeCtrl::Instance()->m_Volume = nullptr; }
    // Null until something has added the radial blur component to that volume's profile.
    engine::VolumeComponent* Radial(engine::Volume* v) const {
        return v->profile->Get(AdditionalRadialBlur::kTypeName);
    }
    // Declared before env, so it is destroyed after the interpreter, whose globals refer to the
    // volumes.
    engine::Player player;
    binding::LuaEnv env;
    engine::Volume* volume = nullptr;
    engine::Volume* other = nullptr;
};

// Walks one controller through no volume, a first volume, the same volume again, switching off and
// on, and a second volume. The steps build on each other: the layer count of 4 must survive the
// repeated Init, and the 5 set near the end must be back at 1 after the switch.
TEST_F(VolumeCtrlBindingTest, TheControllerDrivesTheHeldVolumesRadialBlur) {
    QV::test::RunScript(env, R"(
        local R = "AdditionalRadialBlur"
        local function near(a, b) return math.abs(a - b) < 1e-6 end
        local ctrl = QV.NR.VolumeCtrl.Instance
        assert(ctrl == QV.NR.VolumeCtrl.Instance)
        -- without a volume every operation does nothing
        ctrl:RadialBlur_Init()
        ctrl:RadialBlur_UpdateLayerCount(4)
        assert(ctrl.m_Volume == nil)

        ctrl:Init(vol)
        assert(ctrl.m_Volume == vol)
        ctrl:RadialBlur_Init()
        ctrl:RadialBlur_UpdateLayerCount(4)
        ctrl:RadialBlur_UpdateLayerDis(0.02)
        assert(vol:GetParameter(R, "layerCount")[1] == 4)
        assert(vol:GetOverride(R, "layerCount") and vol:GetOverride(R, "layerDist")
               and vol:GetOverride(R, "blurCenter"))
        assert(not vol:GetOverride(R, "sceneView"))

        ctrl:Init(vol)  -- the held volume: nothing changes
        assert(vol:IsComponentActive(R) and vol:GetParameter(R, "layerCount")[1] == 4)

        ctrl:RadialBlur_UnInit()
        assert(not vol:IsComponentActive(R))
        assert(vol:GetParameter(R, "layerCount")[1] == 1 and vol:GetParameter(R, "layerDist")[1] == 0)
        ctrl:RadiaBlur_UpdateBlurCenter(0.25, 0.75)  -- works while inactive
        local c = vol:GetParameter(R, "blurCenter")
        assert(near(c[1], 0.25) and near(c[2], 0.75))
        ctrl:RadialBlur_UpdateLayerCount(6)  -- does not
        ctrl:RadialBlur_UpdateLayerDis(0.03)
        assert(vol:GetParameter(R, "layerCount")[1] == 1 and vol:GetParameter(R, "layerDist")[1] == 0)

        ctrl:RadialBlur_Init()
        ctrl:RadialBlur_UpdateLayerCount(0)  -- raised to the minimum
        assert(vol:GetParameter(R, "layerCount")[1] == 1)
        ctrl:RadialBlur_UpdateLayerCount(5)

        ctrl:Init(other)  -- the old volume's blur is switched off
        assert(ctrl.m_Volume == other)
        assert(not vol:IsComponentActive(R) and vol:GetParameter(R, "layerCount")[1] == 1)
        assert(#other:GetParameter(R, "layerCount") == 0)  -- not made until used
    )");
    // The same result seen from C++: switching volumes leaves the old component in its profile,
    // merely inactive, while Init alone adds none to the new volume.
    ASSERT_NE(nullptr, Radial(volume));
    EXPECT_FALSE(Radial(volume)->active);
    EXPECT_EQ(nullptr, Radial(other));
}

// Reading a parameter of a component that does not exist yields an empty table, and the first
// write makes the component. An intensity of -3 is stored as 0, and two values written to center
// still read back as four.
TEST_F(VolumeCtrlBindingTest, ScriptsSetComponentParametersWithTheirRanges) {
    QV::test::RunScript(env, R"(
        local B, V = "AdditionalBloomLayered", "AdditionalVignette"
        local function near(a, b) return math.abs(a - b) < 1e-6 end
        assert(#vol:GetParameter(B, "intensity") == 0)
        vol:SetParameter(B, "intensity", {-3})
        assert(vol:GetParameter(B, "intensity")[1] == 0 and vol:GetOverride(B, "intensity"))
        vol:SetParameter(B, "scatter", {0.25})
        assert(near(vol:GetParameter(B, "scatter")[1], 0.25))
        assert(near(vol:GetParameter(B, "threshold")[1], 0.9) and not vol:GetOverride(B, "threshold"))
        vol:SetParameter(V, "center", {0.1, 0.2})
        local c = vol:GetParameter(V, "center")
        assert(#c == 4 and near(c[1], 0.1) and near(c[2], 0.2))
        vol:SetOverride(V, "center", false)
        assert(not vol:GetOverride(V, "center"))
        vol.weight = 0.5
        vol.priority = 3
        assert(vol.weight == 0.5 and vol.priority == 3 and vol.isGlobal)
    )");
    // One half is exact in binary, so plain equality is enough here.
    EXPECT_EQ(0.5f, volume->weight);
    engine::VolumeComponent* bloom = volume->profile->Get(AdditionalBloomLayered::kTypeName);
    ASSERT_NE(nullptr, bloom);
    EXPECT_FLOAT_EQ(0.25f, bloom->Parameter("scatter").floatValue);
}

}  // namespace
}  // namespace QV::NR
