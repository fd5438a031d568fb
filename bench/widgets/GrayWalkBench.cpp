// ComponentUtils::SetTransformGray over a subtree of N nodes (each with an image; every fourth also a red
// package text with its font and own font material), with the page manager's grey material loaded from a
// real bundle, against a plain recursive walk that gives the same images the same material and dirty mark
// and the same texts the same "_Gray" float. "ratio" is ours over the walk; "allocs_per_call" counts what the
// measured side took from the heap once warm (0 expected).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "bench/AllocationCounter.h"
#include "bench/Ratio.h"
#include "engine/addressables/Addressables.h"
#include "engine/content/Application.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/PackageSettings.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"
#include "ui/InstallUi.h"
#include "ui/page/PageManager.h"
#include "widgets/utils/ComponentUtils.h"

namespace {

namespace fs = std::filesystem;

// The client's start-up on a package whose one bundle holds the grey material.
struct GreyPackage {
    fs::path root = fs::temp_directory_path() / "qv_bench_gray_walk";
    std::unique_ptr<engine::Player> player;

    GreyPackage() {
        engine::Log::SetConsoleEnabled(false);
        fs::remove_all(root);
        const fs::path bundles = root / "package" / "streaming" / "assetbundles";
        fs::create_directories(bundles);
        engine::Application::Configure(root / "package", root / "data", {});
        QV::InstallFrame(engine::PackageSettings{}, nullptr);
        QV::InstallAssets(engine::PackageSettings{}, nullptr);
        QV::InstallUi(engine::PackageSettings{}, nullptr);
        engine::BundleWriter writer("ui");
        writer.AddAsset("gray.mat", "material", "gray");
        writer.WriteToFile(bundles / "ui.bundle");
        const std::string key = "assets/" + std::string(QV::NR::PageManager::grayMatPath);
        std::vector<engine::CatalogEntry> entries = {
            {"{streamingAssetsPath}/assetbundles/ui.bundle",
             "NRAssetBundleProvider",
             {"ui.bundle"},
             {},
             {},
             engine::EngineTypes::AssetBundleResource()},
            {"gray.mat", "NRBundledAssetProvider", {key}, {"ui.bundle"}, {}, engine::EngineTypes::Asset()},
        };
        QV::Asset::BinaryWriter out;
        QV::Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, out);
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << out.Bytes();
        player = std::make_unique<engine::Player>();
        bool ready = false;
        QV::AddressablesManager::Init([&] { ready = true; });
        for (int i = 0; i < 3 && !ready; ++i) {
            player->RunFrame(0.02);
            QV::AddressablesManager::Update();
        }
        QV::QVFacade::Init();
    }
    ~GreyPackage() {
        QV::QVFacade::UnInit();
        engine::Addressables::Reset();
        player.reset();
        fs::remove_all(root);
    }
};

struct Subtree {
    engine::FontAsset font{"font"};
    engine::Material shared{"font material"};
    engine::Node* root = nullptr;

    explicit Subtree(int count) {
        root = engine::RectTransform::CreateNode("root");
        std::vector<engine::Node*> nodes = {root};
        for (int i = 1; i < count; ++i) {
            // Four children a node, breadth first: a page's panels, rows and cells.
            engine::Node* node =
                engine::RectTransform::CreateNode("n" + std::to_string(i), nodes[(i - 1) / 4]);
            nodes.push_back(node);
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->AddComponent<engine::Image>();
            if (i % 4 != 3) continue;
            auto* text = nodes[i]->AddComponent<engine::RichText>();
            text->SetColor({1, 0, 0, 1});
            text->SetFont(&font);
            text->SetFontSharedMaterial(&shared);
            text->FontMaterial();  // its own copy, made once as the first grey would
        }
    }

    // What the walk does, written plainly.
    static void PlainWalk(engine::Node& node, engine::Material* gray, bool isGray) {
        if (!node.ActiveInHierarchy()) return;
        if (auto* image = node.GetComponent<engine::Image>()) {
            image->SetMaterial(gray);
            image->SetMaterialDirty();
        }
        if (auto* text = node.GetComponent<engine::RichText>())
            text->FontMaterial()->SetFloat("_Gray", isGray ? 1 : 0);
        for (engine::Node* child : node.Children()) PlainWalk(*child, gray, isGray);
    }
};

void BM_SetTransformGray(benchmark::State& state) {
    GreyPackage package;
    auto* gray = dynamic_cast<engine::Material*>(QV::QVFacade::PageMgr()->GrayMat());
    if (gray == nullptr) {
        state.SkipWithError("the grey material did not load");
        return;
    }
    Subtree tree(static_cast<int>(state.range(0)));
    QV::NR::ComponentUtils::SetTransformGray(tree.root, true);  // warm
    constexpr int kCalls = 100;
    size_t allocations = 0;
    bench::TimeAgainst(
        state,
        [&] {
            const size_t before = bench::AllocationCount();
            for (int i = 0; i < kCalls; ++i) QV::NR::ComponentUtils::SetTransformGray(tree.root, true);
            allocations += bench::AllocationCount() - before;
            benchmark::ClobberMemory();
        },
        [&] {
            for (int i = 0; i < kCalls; ++i) Subtree::PlainWalk(*tree.root, gray, true);
            benchmark::ClobberMemory();
        });
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kCalls);
}
BENCHMARK(BM_SetTransformGray)->Arg(50)->Arg(200)->Arg(1'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
