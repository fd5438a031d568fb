// Volume parameters, profiles and the per-camera blend of volumes, alone and as passes read it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/CameraData.h"
#include "engine/render/PipelineHost.h"
#include "engine/render/VolumeStack.h"

namespace engine {
namespace {

constexpr const char* kType = "QVTestBloom";

// Each entry pairs a parameter name with its default and, for numbers, its limits. The default of
// factor is 0, outside its own range of 1 to 8, so it shows whether defaults are clamped. The
// intensity has a lower limit only.
void RegisterTestType() {
    VolumeComponent::RegisterType(kType,
                                  {{"intensity", VolumeParameter::Float(0.0f, 0.0f)},
                                   {"scatter", VolumeParameter::Float(0.7f, 0.0f, 1.0f)},
                                   {"layers", VolumeParameter::Int(1, 1, 8)},
                                   {"factor", VolumeParameter::Int(0, 1, 8)},
                                   {"flag", VolumeParameter::Bool(true)},
                                   {"mode", VolumeParameter::Enum(0)},
                                   {"tint", VolumeParameter::Color(glm::vec4(1.0f), false, false)},
                                   {"center", VolumeParameter::Vector(2, glm::vec4(0.5f, 0.5f, 0.0f, 0.0f))},
                                   {"lut", VolumeParameter::Texture()}});
}

// Registers the type before each test body, because components are created from its name. The
// volume pointers are borrowed and kept in the order of creation, not of priority. Members are
// destroyed in reverse, so the player outlives the stack.
class VolumeStackTest : public testing::Test {
  protected:
    void SetUp() override { RegisterTestType(); }
    // The new volume's component overrides nothing yet: a parameter takes part in the blend once
    // it has been fetched through P.
    Volume* MakeVolume(float priority, float weight, int layer = 0) {
        Node* node = Node::Create("Volume");
        node->SetLayer(layer);
        Volume* v = node->AddComponent<Volume>();
        v->priority = priority;
        v->weight = weight;
        v->profile = std::make_shared<VolumeProfile>();
        v->profile->Add(kType);
        volumes.push_back(v);
        return v;
    }
    // Fetching a parameter also marks it as overriding, so even a mere read through P changes what
    // the next stack update blends. Use the stack or the profile directly to look at a value.
    static VolumeParameter& P(Volume* v, const char* name) {
        VolumeParameter& p = v->profile->Get(kType)->Parameter(name);
        p.overrideState = true;
        return p;
    }
    float Stacked(const char* name) { return stack.Get(kType).Parameter(name).floatValue; }
    Player player;
    std::vector<Volume*> volumes;
    VolumeStack stack;
};

TEST_F(VolumeStackTest, SettingClampsAndDefaultsAreKeptAsWritten) {
    VolumeComponent c(kType);
    EXPECT_EQ(0, c.Parameter("factor").IntValue());  // outside 1..8, as written
    EXPECT_FALSE(c.Parameter("factor").overrideState);
    struct Case {
        const char* name;
        float set;
        float stored;
    } cases[] = {{"intensity", -1.0f, 0.0f}, {"intensity", 7.5f, 7.5f}, {"scatter", 2.0f, 1.0f},
                 {"scatter", -0.5f, 0.0f},   {"layers", 0.0f, 1.0f},    {"layers", 12.0f, 8.0f},
                 {"factor", 3.0f, 3.0f}};
    for (const Case& k : cases) {
        VolumeParameter& p = c.Parameter(k.name);
        if (p.kind == VolumeParameterKind::Int)
            p.SetInt(static_cast<int>(k.set));
        else
            p.SetFloat(k.set);
        // Int parameters keep their value in floatValue too, so one comparison serves both kinds.
        EXPECT_EQ(k.stored, p.floatValue) << k.name << " set to " << k.set;
    }
    // A reset must undo both halves of a parameter, the value and the override mark. The scatter
    // value was last clamped to 0 by the table above, so 0.7 can only come from the registered
    // default.
    c.Parameter("scatter").overrideState = true;
    c.ResetToDefaults();
    EXPECT_FLOAT_EQ(0.7f, c.Parameter("scatter").floatValue);
    EXPECT_FALSE(c.Parameter("scatter").overrideState);

    VolumeProfile profile;
    VolumeComponent* found = nullptr;
    EXPECT_FALSE(profile.TryGet(kType, found));
    // The second argument turns the override mark on for each parameter of the added component.
    profile.Add(kType, true);
    ASSERT_TRUE(profile.TryGet(kType, found));
    for (const auto& entry : found->Parameters()) EXPECT_TRUE(entry.second.overrideState) << entry.first;
}

TEST_F(VolumeStackTest, VolumesBlendByWeightInAscendingPriority) {
    // The volume of higher priority is created first, so blending in list order would give a wrong
    // result: 1 after the first volume, then 4 instead of 3.
    Volume* high = MakeVolume(1.0f, 0.5f);
    Volume* low = MakeVolume(0.0f, 1.0f);
    P(low, "intensity").SetFloat(4.0f);
    P(high, "intensity").SetFloat(2.0f);
    P(high, "layers").SetInt(4);  // 1 + 3 × 0.5, cut to a whole number
    // A flag cannot be halfway, so at weight 0.5 it takes the volume's value whole. The tint goes
    // from 1 to 0 and stops at 0.5; the center's x goes from 0.5 to 1 and stops at 0.75.
    P(high, "flag").SetBool(false);
    P(high, "tint").SetVector(glm::vec4(0.0f));
    P(high, "center").SetVector(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    // Mask 1 is 1 << 0, the layer MakeVolume uses when none is given.
    stack.Update(1, volumes);
    EXPECT_FLOAT_EQ(3.0f, Stacked("intensity"));  // 4, then halfway to 2
    EXPECT_EQ(2, stack.Get(kType).Parameter("layers").IntValue());
    EXPECT_FALSE(stack.Get(kType).Parameter("flag").BoolValue());
    EXPECT_FLOAT_EQ(0.5f, stack.Get(kType).Parameter("tint").vectorValue.r);
    EXPECT_FLOAT_EQ(0.75f, stack.Get(kType).Parameter("center").vectorValue.x);
    EXPECT_FLOAT_EQ(0.7f, Stacked("scatter"));  // not overridden
    EXPECT_TRUE(stack.Get(kType).active);

    // Swapping the priorities swaps the order: 2 first, then 4 at full weight.
    high->priority = -1.0f;
    // Priorities are read anew on each update, and the blend starts again from the defaults: 0
    // goes halfway to 2, giving 1, and then full weight replaces that with 4.
    stack.Update(1, volumes);
    EXPECT_FLOAT_EQ(4.0f, Stacked("intensity"));
}

TEST_F(VolumeStackTest, OnlyEnabledGlobalVolumesOnTheMaskedLayersCount) {
    Volume* v = MakeVolume(0.0f, 0.5f, 10);
    P(v, "intensity").SetFloat(2.0f);
    P(v, "flag").SetBool(false);
    // An overriding texture parameter may hold null, and the blend has to cope with it.
    P(v, "lut").SetTexture(nullptr);
    struct Case {
        const char* label;
        int mask;
        bool enabled;
        bool global;
        float weight;
        bool componentActive;
        float intensity;
    } cases[] = {
        {"in the mask", 1 << 10, true, true, 0.5f, true, 1.0f},
        {"mask 0", 0, true, true, 0.5f, true, 0.0f},
        {"other layer", 1 << 11, true, true, 0.5f, true, 0.0f},
        {"disabled", 1 << 10, false, true, 0.5f, true, 0.0f},
        {"not global", 1 << 10, true, false, 0.5f, true, 0.0f},
        {"weight 0", 1 << 10, true, true, 0.0f, true, 0.0f},
        {"inactive component", 1 << 10, true, true, 0.5f, false, 0.0f},
    };
    // Each row after the first differs from it in one condition. All the settings are written
    // again on each turn, so no row inherits from the one before. The counted case gives 0 + (2 -
    // 0) * 0.5 = 1.
    for (const Case& k : cases) {
        v->SetEnabled(k.enabled);
        v->isGlobal = k.global;
        v->weight = k.weight;
        v->profile->Get(kType)->active = k.componentActive;
        // The same stack is updated throughout. If an update did not start from the defaults, the
        // 1 of the first row would still be there in the second.
        stack.Update(k.mask, volumes);
        EXPECT_FLOAT_EQ(k.intensity, Stacked("intensity")) << k.label;
        // The stacked component is active only when some volume contributed to it, so passes can
        // tell an unused effect from one blended to its defaults.
        const bool used = k.intensity > 0.0f;
        EXPECT_EQ(used, !stack.Get(kType).Parameter("flag").BoolValue()) << k.label;
        EXPECT_EQ(used, stack.Get(kType).active) << k.label;
    }
}

// A pass reads the stack of the camera it runs for.
class ReadingPass : public ScriptableRenderPass {
  public:
    void Execute(ScriptableRenderContext&, RenderingData& data) override {
        // The current stack is asked for inside Execute, since it changes from camera to camera.
        // std::to_string writes six decimals, hence texts such as "Scene 1.000000".
        seen.push_back(
            data.cameraData.camera->GetNode()->Name() + " " +
            std::to_string(VolumeManager::CurrentStack().Get(kType).Parameter("intensity").floatValue));
    }
    std::vector<std::string> seen;
};

// Puts the borrowed pass in the renderer's queue each time passes are gathered. The feature does
// not own the pass, so the pass must live as long as anything is rendered with it.
class ReadingFeature : public ScriptableRendererFeature {
  public:
    explicit ReadingFeature(ReadingPass* pass) : pass_(pass) {}
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        renderer.EnqueuePass(pass_);
    }

  private:
    ReadingPass* pass_;
};

TEST_F(VolumeStackTest, EachCameraSeesTheVolumesOfItsMask) {
    // The host and the asset for quality level 0 have to be in place before the cameras render.
    // Both are process-wide, so the test clears them at its end.
    PipelineHost::Install();
    auto asset = std::make_shared<PipelineAsset>();
    PipelineAsset::SetForQualityLevel(0, asset);
    ReadingPass pass;
    asset->GetRenderer(0)->AddFeature(std::make_unique<ReadingFeature>(&pass));
    P(MakeVolume(0.0f, 0.5f, 10), "intensity").SetFloat(2.0f);
    std::vector<Camera*> cameras;
    for (int mask : {1 << 10, 0}) {
        Node* node = Node::Create(mask == 0 ? "Off" : "Scene");
        Camera* camera = node->AddComponent<Camera>();
        // Depths 0 and 1 follow the order of creation, so Scene is expected before Off by list
        // order and by depth alike.
        camera->SetDepth(static_cast<float>(cameras.size()));
        node->AddComponent<CameraRenderData>()->volumeLayerMask = mask;
        cameras.push_back(camera);
    }
    PipelineHost::RenderCameras(cameras);
    // One volume on layer 10 at half weight gives 1 to the camera whose mask has that layer. The
    // camera with mask 0 must see the default 0, not what the camera before it blended.
    EXPECT_EQ((std::vector<std::string>{"Scene 1.000000", "Off 0.000000"}), pass.seen);
    PipelineAsset::ClearAll();
    PipelineHost::Reset();
}

}  // namespace
}  // namespace engine
