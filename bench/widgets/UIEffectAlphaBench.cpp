// UIEffect::UpdateAlpha over as many effects per frame with unchanged canvas-group alphas (each effect on a
// particle renderer with a trail, under a chain of three canvas groups: page, panel, item), against a loop
// that walks the same effects' canvas-group chains and multiplies their alphas. "ratio" is ours over the
// loop; "material_writes" counts the writes the measured side made to the effects' materials (0 expected).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "widgets/ui3d/UIEffect.h"

namespace {

struct Effects {
    engine::Player player;
    engine::Material shared{"fx"};
    engine::Material trail{"trail"};
    std::vector<QV::NR::UIEffect*> effects;
    std::vector<engine::Material*> materials;
    // The chains the reference walks: the same groups, as the effects hold them.
    std::vector<std::vector<const engine::CanvasGroup*>> chains;

    explicit Effects(int count) {
        engine::Node* page = engine::RectTransform::CreateNode("page");
        page->AddComponent<engine::CanvasGroup>()->alpha = 0.9f;
        engine::Node* panel = nullptr;
        for (int i = 0; i < count; ++i) {
            if (i % 20 == 0) {
                panel = engine::RectTransform::CreateNode("panel" + std::to_string(i), page);
                panel->AddComponent<engine::CanvasGroup>()->alpha = 0.8f;
            }
            engine::Node* item = engine::RectTransform::CreateNode("item", panel);
            item->AddComponent<engine::CanvasGroup>()->alpha = 0.5f + 0.001f * static_cast<float>(i % 100);
            engine::Node* fx = engine::RectTransform::CreateNode("fx", item);
            auto* renderer = fx->AddComponent<engine::ParticleSystemRenderer>();
            renderer->SetSharedMaterial(&shared);
            renderer->SetSharedTrailMaterial(&trail);
            fx->SetActive(false);
            auto* effect = fx->AddComponent<QV::NR::UIEffect>();
            effect->renderers.emplace_back(renderer);
            fx->SetActive(true);
            effects.push_back(effect);
        }
        // Starts and the first fade; from here on the alphas do not change.
        player.RunFrame(0.02);
        for (QV::NR::UIEffect* effect : effects) {
            std::vector<const engine::CanvasGroup*> chain;
            for (const auto& group : effect->canvasGroups) chain.push_back(group.Get());
            chains.push_back(std::move(chain));
            for (const auto& renderer : effect->renderers) {
                materials.push_back(renderer->GetMaterial());
                materials.push_back(renderer->TrailMaterial());
            }
        }
    }

    long Writes() const {
        long writes = 0;
        for (const engine::Material* m : materials) writes += m->WriteCount();
        return writes;
    }

    float WalkChains() const {
        float sum = 0.0f;
        for (const auto& chain : chains) {
            float alpha = 1.0f;
            for (const engine::CanvasGroup* group : chain) {
                if (group->alpha == 0.0f) {
                    alpha = 0.0f;
                    break;
                }
                alpha *= group->alpha;
            }
            sum += alpha;
        }
        return sum;
    }
};

void BM_UIEffectAlpha_Unchanged(benchmark::State& state) {
    Effects fx(static_cast<int>(state.range(0)));
    const long before = fx.Writes();
    bench::TimeAgainst(
        state,
        [&] {
            for (QV::NR::UIEffect* effect : fx.effects) effect->UpdateAlpha();
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(fx.WalkChains());
            benchmark::ClobberMemory();
        });
    state.counters["material_writes"] = static_cast<double>(fx.Writes() - before);
}
BENCHMARK(BM_UIEffectAlpha_Unchanged)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
