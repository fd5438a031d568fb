// The event system's ray cast at a pointer position over the page root's normal, popup and fixed canvases
// holding N graphics in pages of nested panels (a tenth not ray-cast targets, a few pages faded out by a
// canvas group), against a loop that only tests the same graphics' rectangles for the point, through the same
// page camera. Ours also walks the world, filters and orders the hits front-most first. 16 pointer positions
// per iteration, spread over the 1280 x 720 screen.
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/events/EventSystem.h"
#include "ui/page/PageRoot.h"

namespace {

struct Interface {
    engine::Player player;
    engine::EventSystem* system = nullptr;
    const engine::Camera* camera = nullptr;
    std::vector<engine::Graphic*> graphics;
    std::vector<glm::vec2> points;

    explicit Interface(int graphicCount) {
        engine::Screen::SetResolution(1280, 720);
        system = engine::Node::Create("EventSystem")->AddComponent<engine::EventSystem>();
        QV::NR::PageRoot* root = QV::NR::PageRoot::Instance();
        camera = root->uiCamera.Get();
        engine::Node* layers[] = {root->normalRoot.Get(), root->popupRoot.Get(), root->fixedRoot.Get()};
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-640.0f, 640.0f), up(-360.0f, 360.0f),
            side(40.0f, 240.0f);
        // Pages of 50 graphics: a background, 7 panels of 6 items (each item an icon with a label).
        int made = 0;
        for (int page = 0; made < graphicCount; ++page) {
            engine::Node* pageNode =
                engine::RectTransform::CreateNode("Page" + std::to_string(page), layers[page % 3]);
            if (page % 7 == 6) pageNode->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
            auto add = [&](engine::Node* parent, const std::string& name) {
                engine::Node* node = engine::RectTransform::CreateNode(name, parent);
                auto* rect = engine::RectTransform::Of(node);
                rect->SetAnchoredPosition({across(random) * 0.3f, up(random) * 0.3f});
                rect->SetSizeDelta({side(random), side(random)});
                engine::Graphic* graphic = node->AddComponent<engine::Graphic>();
                graphic->SetRaycastTarget(made % 10 != 9);
                graphics.push_back(graphic);
                ++made;
                return node;
            };
            engine::Node* background = add(pageNode, "Bg");
            engine::RectTransform::Of(background)->SetAnchoredPosition({across(random), up(random)});
            for (int panel = 0; panel < 7 && made < graphicCount; ++panel) {
                engine::Node* panelNode = add(background, "Panel" + std::to_string(panel));
                for (int item = 0; item < 3 && made < graphicCount; ++item) {
                    engine::Node* icon = add(panelNode, "Item" + std::to_string(item));
                    if (made < graphicCount) add(icon, "Label");
                }
            }
        }
        std::uniform_real_distribution<float> x(0.0f, 1280.0f), y(0.0f, 720.0f);
        for (int i = 0; i < 16; ++i) points.emplace_back(x(random), y(random));
        player.RunFrame(0.02);
    }
};

void BM_Raycast_OursAgainstContainsOnly(benchmark::State& state) {
    Interface ui(static_cast<int>(state.range(0)));
    engine::PointerEventData data(ui.system);
    std::vector<engine::RaycastResult> hits;
    size_t hitCount = 0;
    size_t containCount = 0;
    bench::TimeAgainst(
        state,
        [&] {
            for (glm::vec2 p : ui.points) {
                data.position = p;
                ui.system->RaycastAll(data, hits);
                hitCount += hits.size();
            }
        },
        [&] {
            for (glm::vec2 p : ui.points) {
                for (const engine::Graphic* g : ui.graphics) {
                    const engine::RectTransform* rect = g->GetRectTransform();
                    const std::optional<glm::vec2> local =
                        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, p, ui.camera);
                    if (!local) continue;
                    const engine::Rect r = rect->GetRect();
                    if (local->x >= r.x && local->x <= r.x + r.width && local->y >= r.y &&
                        local->y <= r.y + r.height)
                        ++containCount;
                }
            }
            benchmark::DoNotOptimize(containCount);
        });
    state.counters["hits_per_cast"] =
        benchmark::Counter(static_cast<double>(hitCount) / (state.iterations() * ui.points.size()));
}

BENCHMARK(BM_Raycast_OursAgainstContainsOnly)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
