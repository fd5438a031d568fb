// The polling aids in frames without change: Player::RunFrame over as many ColorSwitchAid,
// MultiLanguageSwitchAid, TextAdaptiveAid and TextFilterCountFormat components (a quarter each, each on its
// own node with the text or graphic it watches, shown and settled), against a loop reading the same fields
// of the same aids in the order the frame polls them. "ratio" is frame over loop; "allocs_per_frame" counts
// heap allocations of one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"
#include "widgets/aid/TextAdaptiveAid.h"
#include "widgets/aid/TextFilterCountFormat.h"

namespace {

constexpr double kFrameSeconds = 0.02;

struct Aids {
    engine::Player player;
    std::vector<QV::NR::ColorSwitchAid*> colors;
    std::vector<QV::NR::MultiLanguageSwitchAid*> languages;
    std::vector<QV::NR::TextAdaptiveAid*> adaptives;
    std::vector<QV::NR::TextFilterCountFormat*> counts;

    explicit Aids(int count) {
        QV::NR::MultiLanguage::getContentAction = [](int moduleId, int numId) {
            return "text " + std::to_string(moduleId) + "." + std::to_string(numId);
        };
        for (int i = 0; i < count / 4; ++i) {
            const std::string n = std::to_string(i);
            engine::Node* c = engine::RectTransform::CreateNode("Color" + n);
            auto* colorAid = c->AddComponent<QV::NR::ColorSwitchAid>();
            colorAid->image = c->AddComponent<engine::Image>();
            colorAid->colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
            colorAid->index = i % 3;
            colors.push_back(colorAid);

            engine::Node* l = engine::RectTransform::CreateNode("Lang" + n);
            auto* languageAid = l->AddComponent<QV::NR::MultiLanguageSwitchAid>();
            languageAid->textMesh = l->AddComponent<engine::RichText>();
            for (int k = 0; k < 4; ++k) languageAid->Add(i % 50, k);
            languageAid->index = i % 4;
            languages.push_back(languageAid);

            engine::Node* a = engine::RectTransform::CreateNode("Adaptive" + n);
            a->SetActive(false);
            auto* rich = a->AddComponent<engine::RichText>();
            rich->SetText(i % 2 == 0 ? "Commander " + n : "指挥官" + n);
            auto* adaptiveAid = a->AddComponent<QV::NR::TextAdaptiveAid>();
            adaptiveAid->adaptType = i % 2 == 0 ? QV::NR::TextAdaptiveAid::Type::WidthFit
                                                : QV::NR::TextAdaptiveAid::Type::LineRange;
            adaptiveAid->maxLine = 2;
            adaptiveAid->countOfPerLine = 6;
            a->SetActive(true);
            adaptives.push_back(adaptiveAid);

            engine::Node* f = engine::RectTransform::CreateNode("Count" + n);
            f->AddComponent<engine::RichText>()->SetText(std::to_string(1000 + i * 7919));
            counts.push_back(f->AddComponent<QV::NR::TextFilterCountFormat>());
        }
        // Starts, the first showing, then the line limit settling on its own result.
        for (int k = 0; k < 3; ++k) player.RunFrame(kFrameSeconds);
    }
    ~Aids() { QV::NR::MultiLanguage::getContentAction = nullptr; }

    // What each aid's poll reads, in the order the frame polls them (by type, each in the order made), with
    // no frame around it and no decision taken.
    long ReadFields() const {
        long sum = 0;
        for (const auto* aid : colors)
            sum += static_cast<long>(aid->colors.size()) + aid->index + aid->useIndex;
        for (const auto* aid : languages)
            sum += static_cast<long>(aid->multiLangs.size()) + aid->index + aid->useIdx;
        for (const auto* aid : adaptives)
            if (const engine::RichText* t = aid->tmp.Get())
                sum += static_cast<long>(t->GetText().size()) + aid->len;
        for (const auto* aid : counts) {
            const engine::RichText* rich = aid->tmp.Get();
            const engine::Text* label = rich == nullptr ? aid->text.Get() : nullptr;
            const std::string* text = rich != nullptr    ? &rich->GetText()
                                      : label != nullptr ? &label->GetText()
                                                         : nullptr;
            if (text != nullptr && !text->empty())
                sum += static_cast<long>(text->size()) + text->back() + aid->length;
        }
        return sum;
    }
};

void BM_AidPoll_Frame(benchmark::State& state) {
    Aids aids(static_cast<int>(state.range(0)));
    size_t allocations = 0;
    long frames = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            aids.player.RunFrame(kFrameSeconds);
            allocations += bench::AllocationCount() - before;
            ++frames;
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(aids.ReadFields());
            benchmark::ClobberMemory();
        });
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_AidPoll_Frame)
    ->Arg(1'000)
    ->Arg(5'000)
    ->Arg(20'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
