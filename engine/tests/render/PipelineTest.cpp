// The headless render pipeline: pass order per camera, temporaries and buffers, draw filtering, and the
// projection helpers.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/CameraData.h"
#include "engine/render/GpuMath.h"
#include "engine/render/Physics.h"
#include "engine/render/PipelineHost.h"

namespace engine {
namespace {

// Points to the running fixture's trace, so passes and features can report without holding a
// reference to the test. It is null between tests.
std::vector<std::string>* gTrace = nullptr;

void Trace(std::string line) {
    // The null check lets tracing objects run or be disposed of outside a fixture without effect.
    if (gTrace != nullptr) gTrace->push_back(std::move(line));
}

// A pass that reports its stages and draws nothing. Label joins the name and the event number, so
// two passes of one feature can be told apart in the trace.
class TracePass : public ScriptableRenderPass {
  public:
    // renderPassEvent is a member of the base class, so it is assigned in the body and cannot be
    // in the initialiser list.
    TracePass(std::string name, RenderPassEvent event) : name_(std::move(name)) { renderPassEvent = event; }
    void OnCameraSetup(CommandBuffer&, RenderingData&) override { Trace("setup " + Label()); }
    void Configure(CommandBuffer&, const RenderTextureDescriptor&) override { Trace("configure " + Label()); }
    void Execute(ScriptableRenderContext&, RenderingData& data) override {
        // Execute alone adds the camera's name, which is why the test appends a name just to the
        // lines that start with "execute".
        Trace("execute " + Label() + " " + data.cameraData.camera->GetNode()->Name());
    }
    void OnCameraCleanup(CommandBuffer*) override { Trace("cleanup " + Label()); }
    std::string_view PassName() const override { return name_; }

  private:
    std::string Label() const { return name_ + "@" + std::to_string(static_cast<int>(renderPassEvent)); }
    std::string name_;
};

// The feature owns its passes, one per event given, and lends raw pointers to the renderer
// whenever a camera is set up. Those pointers are good until the next Create replaces the passes.
class TraceFeature : public ScriptableRendererFeature {
  public:
    TraceFeature(std::string tag, std::vector<RenderPassEvent> events)
        : tag_(std::move(tag)), events_(events) {}
    void Create() override {
        Trace("create " + tag_);
        // Create runs again after the renderer data is marked dirty; without the clear, the old
        // passes would be queued next to the new ones.
        passes_.clear();
        for (RenderPassEvent e : events_) passes_.push_back(std::make_unique<TracePass>(tag_, e));
    }
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        for (auto& p : passes_) renderer.EnqueuePass(p.get());
    }
    void Dispose() override { Trace("dispose " + tag_); }

  private:
    std::string tag_;
    std::vector<RenderPassEvent> events_;
    std::vector<std::unique_ptr<TracePass>> passes_;
};

class PipelineTest : public testing::Test {
  protected:
    // The trace is connected first so that nothing the pipeline reports is lost. Level 0 is then
    // given a fresh asset, and shader globals are reset because they outlast a test.
    void SetUp() override {
        gTrace = &trace;
        PipelineHost::Install();
        asset = std::make_shared<PipelineAsset>();
        PipelineAsset::SetForQualityLevel(0, asset);
        Shader::ResetGlobals();
    }
    // Dropping the last owner of the asset disposes its features, and they write to the trace.
    // gTrace is therefore cleared after the asset is gone, and before the trace vector itself is
    // destroyed.
    void TearDown() override {
        PipelineAsset::ClearAll();
        PipelineHost::Reset();
        asset.reset();
        gTrace = nullptr;
        SystemInfo::Clear();
    }
    Camera* MakeCamera(const std::string& name, float depth) {
        Camera* c = Node::Create(name)->AddComponent<Camera>();
        c->SetDepth(depth);
        return c;
    }
    // Declared first, so it is built before SetUp creates nodes and outlives the asset and the
    // trace.
    Player player;
    std::vector<std::string> trace;
    std::shared_ptr<PipelineAsset> asset;
};

TEST_F(PipelineTest, PassesRunByEventInFeatureOrderAndCamerasByDepth) {
    ScriptableRendererData* renderer = asset->GetRenderer(0);
    renderer->AddFeature(std::make_unique<TraceFeature>(
        "A", std::vector<RenderPassEvent>{RenderPassEvent::AfterRenderingOpaques}));
    renderer->AddFeature(std::make_unique<TraceFeature>(
        "B", std::vector<RenderPassEvent>{RenderPassEvent::AfterRenderingShadows,
                                          RenderPassEvent::AfterRenderingOpaques}));
    // The later camera is created first and also listed first below, so neither order can pass for
    // sorting by depth.
    Camera* late = MakeCamera("Late", 10.0f);
    Camera* early = MakeCamera("Early", -1.0f);
    PipelineHost::AddBeginCameraRendering(
        [](ScriptableRenderContext&, Camera& c) { Trace("begin " + c.GetNode()->Name()); });
    PipelineHost::AddEndCameraRendering(
        [](ScriptableRenderContext&, Camera& c) { Trace("end " + c.GetNode()->Name()); });
    std::vector<Camera*> cameras{late, early};
    PipelineHost::RenderCameras(cameras);

    // Setup runs for the whole queue, then configure and execute in pairs, then clean-up for the
    // whole queue. The order is by event number: B's 100 comes before both 300s, and at 300 A
    // precedes B because its feature was added first.
    const std::vector<std::string> perCamera = {"setup B@100",     "setup A@300",     "setup B@300",
                                                "configure B@100", "execute B@100 ",  "configure A@300",
                                                "execute A@300 ",  "configure B@300", "execute B@300 ",
                                                "cleanup B@100",   "cleanup A@300",   "cleanup B@300"};
    std::vector<std::string> expected;
    for (const char* name : {"Early", "Late"}) {
        expected.push_back(std::string("begin ") + name);
        // The size is 1 just after the first "begin" line, so the two create lines are expected
        // for the first camera and not for the second.
        if (expected.size() == 1) {  // features are made when their renderer is first used
            expected.push_back("create A");
            expected.push_back("create B");
        }
        // Taken by value because the camera's name is appended, while perCamera is reused for the
        // next camera.
        for (std::string line : perCamera) {
            if (line.starts_with("execute")) line += name;
            expected.push_back(line);
        }
        expected.push_back(std::string("end ") + name);
    }
    EXPECT_EQ(expected, trace);

    // The frame record lists the passes the same way, by camera.
    const FrameRecord& frame = PipelineHost::LastFrame();
    ASSERT_EQ(2u, frame.Cameras().size());
    EXPECT_EQ("Early", frame.Cameras()[0].cameraName);

    trace.clear();
    // Marking the data dirty rebuilds nothing yet; the next render does. Features are then handled
    // one at a time, disposed and created, not all disposed first.
    renderer->SetDirty();
    PipelineHost::RenderCameras(std::vector<Camera*>{early});
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"begin Early", "dispose A", "create A", "dispose B", "create B"}),
              std::vector<std::string>(trace.begin(), trace.begin() + 5));

    trace.clear();
    // The asset has two owners, the fixture and the quality level table. The features are disposed
    // of when both have let go.
    asset.reset();
    PipelineAsset::ClearAll();
    EXPECT_EQ((std::vector<std::string>{"dispose A", "dispose B"}), trace)
        << "the asset disposes its features";
}

TEST_F(PipelineTest, RendererIndexChoosesTheCamerasRenderer) {
    asset->GetRenderer(2)->AddFeature(std::make_unique<TraceFeature>(
        "Two", std::vector<RenderPassEvent>{RenderPassEvent::AfterRenderingSkybox}));
    // There is no renderer 7, so the main index stays at 0 instead of taking a value that could
    // not be looked up.
    asset->SetMainCameraRendererIndex(7);
    EXPECT_EQ(0, asset->MainCameraRendererIndex());
    asset->SetMainCameraRendererIndex(2);
    Camera* plain = MakeCamera("Plain", 0.0f);
    Camera* own = MakeCamera("Own", 1.0f);
    // An index on the camera's own data wins over the asset's main index, which is 2 at this
    // point.
    own->GetNode()->AddComponent<CameraRenderData>()->rendererIndex = 0;
    plain->Render();  // through the pipeline: renderer 2 (the main one)
    own->Render();    // its own renderer 0: nothing queued
    const FrameRecord& frame = PipelineHost::LastFrame();
    // Two separate Render calls add to the same frame record, in the order of the calls.
    ASSERT_EQ(2u, frame.Cameras().size());
    EXPECT_EQ(3u, frame.Cameras()[0].passCount) << "setup, execute and clean-up of one pass";
    EXPECT_EQ(0u, frame.Cameras()[1].passCount);
}

// A pass that takes and releases named temporaries and blits through a material.
class TemporaryPass : public ScriptableRenderPass {
  public:
    explicit TemporaryPass(Material* material) : material_(material) {
        // Its number is 100, which appears again in the written frame record as "pass 100".
        renderPassEvent = RenderPassEvent::AfterRenderingShadows;
    }
    void Execute(ScriptableRenderContext& context, RenderingData&) override {
        // A buffer taken from the pool counts as outstanding until it is released; returnBuffer
        // below decides whether that happens.
        CommandBuffer* cmd = CommandBufferPool::Get("Temporaries");
        cmd->GetTemporaryRT(x, 64, 32, 0, FilterMode::Bilinear, RenderTextureFormat::RGFloat);
        // This one has no matching release in the pass, so it is still held when the camera
        // finishes and is reported as leaked.
        cmd->GetTemporaryRT(kept, 16, 16);
        cmd->Blit(x, RenderTargetIdentifier::CameraTarget(), material_, 2);
        material_->EnableKeyword("_LATE");  // after recording, before execution: in the snapshot
        // Recording creates nothing by itself: after this call the temporaries exist and "_X" is
        // bound, so the two reads must come after it.
        context.ExecuteCommandBuffer(*cmd);
        seenDuring = Shader::GetGlobalTexture("_X");
        heldDuring = context.Temporary(x);
        material_->DisableKeyword("_LATE");
        // Empties the buffer so that the second execution carries just the release and not the
        // earlier requests and the blit.
        cmd->Clear();
        cmd->ReleaseTemporaryRT(x);
        context.ExecuteCommandBuffer(*cmd);
        seenAfter = Shader::GetGlobalTexture("_X");
        if (returnBuffer) CommandBufferPool::Release(cmd);
    }
    std::string_view PassName() const override { return "Temporaries"; }
    const int x = Shader::PropertyToID("_X");
    const int kept = Shader::PropertyToID("_Kept");
    Material* material_;
    bool returnBuffer = true;
    BaseTexture* seenDuring = nullptr;
    // Kept as a plain pointer. The test compares it and reads its size and format after the frame,
    // when the texture has gone back to the pool.
    RenderTexture* heldDuring = nullptr;
    BaseTexture* seenAfter = nullptr;
};

class TemporaryFeature : public ScriptableRendererFeature {
  public:
    // Borrows a pass that lives in the test, so Create has nothing to build, and the test can read
    // the pass's fields after rendering.
    explicit TemporaryFeature(TemporaryPass* pass) : pass_(pass) {}
    void Create() override {}
    void AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) override {
        renderer.EnqueuePass(pass_);
    }
    TemporaryPass* pass_;
};

TEST_F(PipelineTest, TemporariesBindTheirNameUntilReleasedAndLeftoversAreReported) {
    Material material("blur");
    TemporaryPass pass(&material);
    asset->GetRenderer(0)->AddFeature(std::make_unique<TemporaryFeature>(&pass));
    Camera* camera = MakeCamera("Main", 0.0f);
    // Both counts are shared by the whole process, so the test compares against their values
    // before rendering and not against 0.
    const int poolBefore = RenderTexture::TemporaryInUseCount();
    const int buffersBefore = CommandBufferPool::Outstanding();
    PipelineHost::RenderCameras(std::vector<Camera*>{camera});

    ASSERT_NE(nullptr, pass.heldDuring);
    EXPECT_EQ(pass.heldDuring, pass.seenDuring) << "\"_X\" is the global texture of the temporary";
    EXPECT_EQ(64, pass.heldDuring->Width());
    EXPECT_EQ(RenderTextureFormat::RGFloat, pass.heldDuring->Format());
    EXPECT_EQ(nullptr, pass.seenAfter) << "released: no longer bound";
    EXPECT_EQ(poolBefore, RenderTexture::TemporaryInUseCount()) << "the leftover went back to the pool";
    const CameraRecord* record = PipelineHost::LastFrame().Find(camera);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(std::vector<std::string_view>{"_Kept"}, record->leaked);
    EXPECT_EQ(buffersBefore, CommandBufferPool::Outstanding());

    // The blit's snapshot holds the keyword switched on before execution, not the later switch-off.
    const FrameOp* blit = nullptr;
    // Walks from camera to passes to operations. The pass records one blit, so the last match is
    // the one wanted.
    for (const PassRecord& p : PipelineHost::LastFrame().PassesOf(*record))
        for (const FrameOp& op : PipelineHost::LastFrame().OpsOf(p))
            if (op.kind == CommandKind::Blit) blit = &op;
    ASSERT_NE(nullptr, blit);
    EXPECT_TRUE(blit->keywords.contains("_LATE"));
    EXPECT_FALSE(material.IsKeywordEnabled("_LATE"));
    EXPECT_EQ("_X", blit->source);
    EXPECT_EQ("CameraTarget", blit->target);
    // The material pass index given to Blit, unrelated to the render pass number.
    EXPECT_EQ(2, blit->pass);

    std::ostringstream text;
    PipelineHost::LastFrame().Write(text);
    EXPECT_NE(std::string::npos, text.str().find("pass 100 Temporaries")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("temporary _X 64x32")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("blit _X -> CameraTarget")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("leaked _Kept")) << text.str();

    pass.returnBuffer = false;
    PipelineHost::RenderCameras(std::vector<Camera*>{camera});
    // The second render keeps its buffer, so the outstanding count ends one higher than at the
    // start.
    EXPECT_EQ(buffersBefore + 1, CommandBufferPool::Outstanding()) << "a buffer not given back shows";
}

TEST_F(PipelineTest, DrawRenderersFiltersLayersQueuesAndLightModes) {
    LayerMask::SetLayerName(8, "Actor");
    LayerMask::SetLayerName(9, "Scene");
    LayerMask::SetLayerName(10, "Hidden");
    Shader* caster = Shader::Define("Test/Caster");
    // The shadow pass is deliberately at index 1 of this shader, so the index recorded for the
    // draw can be told from a default of 0.
    caster->Passes() = {ShaderPass{"Forward", {{"LightMode", "Forward"}}},
                        ShaderPass{"Shadow", {{"LightMode", "QVShadowCaster"}}}};
    Shader* plain = Shader::Define("Test/Plain");
    plain->Passes() = {ShaderPass{"Forward", {{"LightMode", "Forward"}}}};
    Material casting("casting");
    casting.SetShader(caster);
    Material transparent("transparent");
    transparent.SetShader(caster);
    // Places the material outside the opaque queue range, although its shader has the wanted pass.
    transparent.SetRenderQueue(3000);
    Material noPass("noPass");
    noPass.SetShader(plain);

    Camera* camera = MakeCamera("Main", 0.0f);
    // Leaves out "Hidden" but keeps "UI", so one object fails on the culling mask and another on
    // the filter's layer mask.
    camera->SetCullingMask(LayerMask::GetMask("Actor", "Scene", "UI"));
    struct Placed {
        const char* name;
        const char* layer;
        Material* material;
        bool drawn;
    };
    // The undrawn rows differ in what stops them: "ui" the filter's layers, "transparent" the
    // queue range, "noPass" the missing light mode, and "culled" the camera's culling mask.
    const Placed placed[] = {
        {"actor", "Actor", &casting, true},  {"scene", "Scene", &casting, true},
        {"ui", "UI", &casting, false},       {"transparent", "Actor", &transparent, false},
        {"noPass", "Scene", &noPass, false}, {"culled", "Hidden", &casting, false},
    };
    // Filled in table order, so index 0 is "actor" and index 1 is "scene"; the second half of the
    // test relies on that.
    std::vector<Renderer*> expected;
    for (const Placed& p : placed) {
        Node* node = Node::Create(p.name);
        node->SetLayer(LayerMask::NameToLayer(p.layer));
        Renderer* r = node->AddComponent<Renderer>();
        r->SetSharedMaterial(p.material);
        if (p.drawn) expected.push_back(r);
    }
    // Culling mask: "Hidden" is outside it even though the filter asks for it.
    FilteringSettings filtering;
    filtering.renderQueueRange = RenderQueueRange::Opaque();
    filtering.layerMask = LayerMask::GetMask("Actor", "Scene", "Hidden");
    DrawingSettings drawing("QVShadowCaster", SortingCriteria::CommonOpaque);

    std::vector<Renderer*> drawn;
    int pass = -1;
    // The handler stays installed and captures by reference. The second render therefore runs it
    // again with the changed drawing and filtering settings, and overwrites drawn.
    PipelineHost::AddBeginCameraRendering([&](ScriptableRenderContext& context, Camera&) {
        // Culling happens after the handler: cull by hand from the world here.
        CullingResults culling;
        for (Renderer* r : player.GetWorld().FindAll<Renderer>())
            if ((camera->CullingMask() & (1 << r->GetNode()->Layer())) != 0)
                culling.visibleRenderers.push_back(r);
        context.DrawRenderers(culling, drawing, filtering);
        drawn = context.LastDrawn();
    });
    PipelineHost::RenderCameras(std::vector<Camera*>{camera});
    EXPECT_EQ(expected, drawn);
    const CameraRecord* record = PipelineHost::LastFrame().Find(camera);
    ASSERT_NE(nullptr, record);
    for (const PassRecord& p : PipelineHost::LastFrame().PassesOf(*record))
        for (const FrameOp& op : PipelineHost::LastFrame().OpsOf(p))
            if (op.kind == CommandKind::DrawRenderers) pass = op.pass;
    EXPECT_EQ(1, pass) << "the first pass whose light mode is listed";

    // Rendering layers: a renderer outside the filter's bits is left out. A second listed light mode draws
    // what lacks the first, and a pass switched off on a material falls through to the next one listed.
    drawing.SetShaderPassName(1, "Forward");
    casting.SetShaderPassEnabled("QVShadowCaster", false);
    // 2 & 1 is 0, so "actor" is left out once the filter asks for bit 0.
    expected[0]->SetRenderingLayerMask(2);
    filtering.renderingLayerMask = 1;
    PipelineHost::RenderCameras(std::vector<Camera*>{camera});
    Renderer* noPassRenderer = player.GetWorld().FindNode("noPass")->GetComponent<Renderer>();
    // "scene" has its shadow pass switched off and falls through to "Forward"; "noPass" has no
    // shadow pass and now matches "Forward" too. "transparent" and "ui" remain out because of
    // queue and layer.
    EXPECT_EQ((std::vector<Renderer*>{expected[1], noPassRenderer}), drawn);
    // The shader table is static and TearDown does not clear it, so the test removes its own
    // shaders.
    Shader::ResetTable();
}

TEST(GpuMathTest, OrthoAndTheGpuProjectionPerApi) {
    const glm::mat4 p = Matrix4x4::Ortho(-4.0f, 4.0f, -2.0f, 2.0f, 1.0f, 21.0f);
    // glm indexes column first. The scales are 2 / 8 = 0.25, 2 / 4 = 0.5 and -2 / 20 = -0.1, and
    // the depth offset is -(21 + 1) / 20 = -1.1.
    EXPECT_FLOAT_EQ(0.25f, p[0][0]);
    EXPECT_FLOAT_EQ(0.5f, p[1][1]);
    EXPECT_FLOAT_EQ(-0.1f, p[2][2]);
    EXPECT_FLOAT_EQ(-1.1f, p[3][2]) << "m23";
    // The view looks down -z, so the near plane at 1 is z = -1: 0.1 - 1.1 = -1. The far plane
    // gives 2.1 - 1.1 = 1.
    const glm::vec4 nearPoint = p * glm::vec4(0, 1, -1, 1);
    const glm::vec4 farPoint = p * glm::vec4(0, 1, -21, 1);

    struct ApiCase {
        const char* api;
        bool reversed;
        bool intoTexture;
        // Expected depths and height after the divide by w. The point has y = 1, so 0.5 means
        // unflipped and -0.5 flipped.
        float nearZ, farZ, y;
    };
    const ApiCase cases[] = {
        {"OpenGLES3", false, true, -1.0f, 1.0f, 0.5f},  // unchanged
        {"OpenGLES2", true, true, -1.0f, 1.0f, 0.5f},   // GL ignores the reversed flag
        {"Vulkan", false, true, 0.0f, 1.0f, -0.5f},     // flipped, 0..1
        {"Vulkan", true, true, 1.0f, 0.0f, -0.5f},      // reversed: 1..0
        {"Metal", false, false, 0.0f, 1.0f, 0.5f},      // to the screen: not flipped
    };
    for (const ApiCase& c : cases) {
        SCOPED_TRACE(std::string(c.api) + (c.reversed ? " reversed" : ""));
        SystemFacts facts;
        facts.graphicsDeviceType = c.api;
        facts.usesReversedZBuffer = c.reversed;
        // The projection follows the graphics device named in these static facts, so they are set
        // before the matrix is asked for.
        SystemInfo::Set(facts);
        const glm::mat4 gpu = GL::GetGPUProjectionMatrix(p, c.intoTexture);
        const glm::vec4 n = gpu * glm::vec4(0, 1, -1, 1);
        const glm::vec4 f = gpu * glm::vec4(0, 1, -21, 1);
        EXPECT_NEAR(c.nearZ, n.z / n.w, 1e-5);
        EXPECT_NEAR(c.farZ, f.z / f.w, 1e-5);
        EXPECT_NEAR(c.y, n.y / n.w, 1e-6);
    }
    SystemInfo::Clear();
    EXPECT_NEAR(-1.0f, nearPoint.z, 1e-6);
    EXPECT_NEAR(1.0f, farPoint.z, 1e-6);
    EXPECT_NEAR(0.21404f, Mathf::GammaToLinearSpace(0.5f), 1e-5);
    // 0.04 lies on the straight part of the sRGB curve, where the value is divided by 12.92; 0.5
    // above lies on the power part.
    EXPECT_NEAR(0.04f / 12.92f, Mathf::GammaToLinearSpace(0.04f), 1e-7);
}

TEST(GpuMathTest, MaterialsTakeQueueTagsAndPassesFromTheirShaderUnlessSet) {
    Shader* shader = Shader::Define("Test/Tagged");
    shader->SetRenderQueue(3000);
    shader->SetTag("RenderType", "Transparent");
    EXPECT_EQ(shader, Shader::Find("Test/Tagged"));
    EXPECT_EQ(nullptr, Shader::Find("Test/Never"));
    Material none("none");
    // A material without a shader falls back to queue 2000.
    EXPECT_EQ(2000, none.RenderQueue());
    Material m("m");
    m.SetShader(shader);
    EXPECT_EQ("Test/Tagged", m.ShaderName());
    EXPECT_EQ(3000, m.RenderQueue());
    // A queue set on the material wins over the shader's 3000, and the override tag below wins
    // over the shader's tag in the same way.
    m.SetRenderQueue(2450);
    EXPECT_EQ(2450, m.RenderQueue());
    EXPECT_EQ("Transparent", m.GetTag("RenderType"));
    m.SetOverrideTag("RenderType", "Opaque");
    EXPECT_EQ("Opaque", m.GetTag("RenderType"));
    EXPECT_EQ("", m.GetTag("Missing"));
    // Passes count as enabled until switched off, even though this shader lists none by that name.
    EXPECT_TRUE(m.GetShaderPassEnabled("ShadowCaster"));
    m.SetShaderPassEnabled("ShadowCaster", false);
    EXPECT_FALSE(m.GetShaderPassEnabled("ShadowCaster"));
    const float weights[] = {0.5f, 0.25f};
    EXPECT_FALSE(m.HasProperty("_Weights"));
    m.SetFloatArray("_Weights", weights);
    EXPECT_TRUE(m.HasProperty("_Weights"));
    ASSERT_EQ(2u, m.GetFloatArray("_Weights").size());
    const Material copy(m);
    // The copy takes the material's own overrides along, not just the shader they override.
    EXPECT_EQ(2450, copy.RenderQueue());
    EXPECT_FALSE(copy.GetShaderPassEnabled("ShadowCaster"));
    EXPECT_EQ(0.25f, copy.GetFloatArray("_Weights")[1]);
    Shader::ResetTable();
}

TEST(GpuMathTest, PropertyLookupsAreCounted) {
    const long before = Shader::PropertyLookupCount();
    Shader::PropertyToID("_Counted");
    Shader::PropertyToID("_Counted");
    // The count is process-wide, so the difference is checked. A repeated name is counted again
    // although it yields the same id.
    EXPECT_EQ(before + 2, Shader::PropertyLookupCount());
}

}  // namespace
}  // namespace engine
