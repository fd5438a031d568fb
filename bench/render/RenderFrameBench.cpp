// One frame of the render pipeline: N features x 2 cameras, each pass recording and executing 10 operations
// (globals, a keyword, a temporary taken and released, target, clear, a blit through a material), against
// appending the same operations to a pre-reserved vector of plain structs. Reports the ratio, the heap
// allocations and the property-id lookups per frame after the first.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/PipelineHost.h"

namespace {

// Property ids are looked up once in the constructor, so Execute itself passes ready integers and
// adds nothing to the lookup count. Execute records exactly ten commands, the figure that the
// reference's operation count relies on; adding or removing one means changing that too.
class TenOpsPass : public engine::ScriptableRenderPass {
  public:
    explicit TenOpsPass(int index)
        : name_("Pass " + std::to_string(index)),
          colourId_(engine::Shader::PropertyToID("_Colour" + std::to_string(index))),
          scaleId_(engine::Shader::PropertyToID("_Scale" + std::to_string(index))),
          matrixId_(engine::Shader::PropertyToID("_Matrix" + std::to_string(index))),
          tempId_(engine::Shader::PropertyToID("_Temp" + std::to_string(index))),
          material_("blur" + std::to_string(index)) {
        // Passes are spread over four event values: indices 0 to 3 give 100, 200, 300 and 400, and
        // index 4 starts again at 100.
        renderPassEvent = static_cast<engine::RenderPassEvent>(100 + 100 * (index % 4));
        material_.EnableKeyword("_BLUR");
    }
    void Execute(engine::ScriptableRenderContext& context, engine::RenderingData&) override {
        engine::CommandBuffer* cmd = engine::CommandBufferPool::Get(name_);
        cmd->SetGlobalVector(colourId_, glm::vec4(1.0f, 0.5f, 0.25f, 1.0f));
        cmd->SetGlobalFloat(scaleId_, 2.0f);
        cmd->SetGlobalMatrix(matrixId_, glm::mat4(1.0f));
        cmd->EnableShaderKeyword("_BENCH");
        cmd->GetTemporaryRT(tempId_, 256, 256, 0, engine::FilterMode::Bilinear,
                            engine::RenderTextureFormat::ARGB32);
        cmd->SetRenderTarget(tempId_);
        cmd->ClearRenderTarget(false, true, glm::vec4(0.0f));
        // The image goes from the camera target to the temporary and back, so the temporary may be
        // released only after the second blit.
        cmd->Blit(engine::RenderTargetIdentifier::CameraTarget(), tempId_, &material_, 0);
        cmd->Blit(tempId_, engine::RenderTargetIdentifier::CameraTarget(), &material_, 1);
        cmd->ReleaseTemporaryRT(tempId_);
        // The buffer is executed before it goes back to the pool, where a later Get could hand it
        // out again.
        context.ExecuteCommandBuffer(*cmd);
        engine::CommandBufferPool::Release(cmd);
    }
    std::string_view PassName() const override { return name_; }

  private:
    std::string name_;
    int colourId_, scaleId_, matrixId_, tempId_;
    engine::Material material_;
};

// The feature owns its pass and lends the renderer a raw pointer, so it must outlive the frame.
// Create has to run before AddRenderPasses, or a null pass would be enqueued; calling it again
// destroys the earlier pass.
class OnePassFeature : public engine::ScriptableRendererFeature {
  public:
    explicit OnePassFeature(int index) : index_(index) {}
    void Create() override { pass_ = std::make_unique<TenOpsPass>(index_); }
    void AddRenderPasses(engine::ScriptableRenderer& renderer, engine::RenderingData&) override {
        renderer.EnqueuePass(pass_.get());
    }

  private:
    int index_;
    std::unique_ptr<TenOpsPass> pass_;
};

struct PlainOp {
    int kind;
    int id;
    glm::vec4 value;
    const void* material;
    int pass;
};

void BM_RenderFrame(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    engine::Player player;
    auto asset = std::make_shared<engine::PipelineAsset>();
    for (int i = 0; i < features; ++i) asset->GetRenderer(0)->AddFeature(std::make_unique<OnePassFeature>(i));
    engine::PipelineAsset::SetForQualityLevel(0, asset);
    std::vector<engine::Camera*> cameras;
    for (int c = 0; c < 2; ++c) {
        cameras.push_back(engine::Node::Create("Camera" + std::to_string(c))->AddComponent<engine::Camera>());
        cameras.back()->SetDepth(static_cast<float>(c));
    }
    engine::PipelineHost::RenderCameras(cameras);  // the first frame makes what later frames reuse
    engine::PipelineHost::RenderCameras(cameras);

    std::vector<PlainOp> plain;
    // Features times two cameras times ten commands: 4 features make 80 operations, 16 make 320.
    const size_t opsPerFrame = static_cast<size_t>(features) * 2 * 10;
    plain.reserve(opsPerFrame);
    int sink = 0;
    // Both baselines are read after the warm-up frames and the reserve, so setup stays out of the
    // counts. Whatever allocates while TimeAgainst runs is included, the reference loop too.
    const size_t allocsBefore = bench::AllocationCount();
    const long lookupsBefore = engine::Shader::PropertyLookupCount();
    bench::TimeAgainst(
        state, [&] { engine::PipelineHost::RenderCameras(cameras); },
        [&] {
            // Clearing keeps the reserved capacity, so the appends below do not allocate.
            plain.clear();
            for (size_t i = 0; i < opsPerFrame; ++i)
                plain.push_back({static_cast<int>(i % 10), static_cast<int>(i), glm::vec4(1.0f), &sink, 0});
            // Together these two calls make the compiler treat the stored structs as read;
            // otherwise it could drop the writes and leave the reference with no work.
            benchmark::DoNotOptimize(plain.data());
            benchmark::ClobberMemory();
        });
    // One call of the first lambda renders both cameras once, so an iteration stands for a frame.
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(bench::AllocationCount() - allocsBefore) / frames);
    state.counters["lookups/frame"] = benchmark::Counter(
        static_cast<double>(engine::Shader::PropertyLookupCount() - lookupsBefore) / frames);
    // The pipeline asset was registered through a static call and would outlast this function,
    // which runs again for the next feature count, so the shared state is cleared here.
    engine::PipelineAsset::ClearAll();
    engine::PipelineHost::Reset();
}

BENCHMARK(BM_RenderFrame)->Arg(4)->Arg(8)->Arg(16)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
