/*
 * Builds content on disk and then boots the engine against it, so page tests go through real
 * catalog lookups, bundle loads and component creation instead of fakes. The template functions
 * produce JSON text. SetUp writes that text into two bundles, describes them in one catalog, waits
 * for AddressablesManager to come up and only then starts the facade. Frame and FramesUntil then
 * move the player and the facade forward together, which lets loads and animations finish. Nearly
 * everything touched is process-wide state, so TearDown has to undo it before the next test.
 */
#pragma once
// A real content package for the page tests: one bundle of page, proxy and pointer-effect templates and its
// binary catalog in a temporary streaming folder, installed through AddressablesManager, with the facade's
// managers made (the page manager among them) and a Player to drive frame by frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/InstallAssets.h"
#include "assets/addressables/AddressablesManager.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/Addressables.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/content/Application.h"
#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Scenes.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/AsyncQueue.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Physics.h"
#include "engine/ui/Input.h"
#include "engine/ui/PersistentCall.h"
#include "engine/ui/Screen.h"
#include "frame/InstallFrame.h"
#include "frame/facade/QVFacade.h"
#include "frame/objects/Utils.h"
#include "tools/testsupport/TempFolder.h"
#include "ui/InstallUi.h"
#include "ui/page/PageManager.h"

namespace QV::test {

namespace fs = std::filesystem;

// Gives the hash as decimal text, ready to be spliced into a JSON number array such as
// childrenKey.
inline std::string HashOf(std::string_view path) {
    return std::to_string(Utils::ToHash(path));
}

// Asset paths as scripts pass them, and the bundle's templates.
inline constexpr const char* kPage = "ui/Page.prefab";          // a page with children, animator, proxy slot
inline constexpr const char* kPlainPage = "ui/Plain.prefab";    // a bare page: rectangle and PageScript
inline constexpr const char* kNoScript = "ui/NoScript.prefab";  // a rectangle without PageScript
inline constexpr const char* kProxy = "ui/Proxy.prefab";        // a proxy for the place "Slot"
inline constexpr const char* kLooseProxy = "ui/LooseProxy.prefab";  // a proxy for a place no page marks
inline constexpr const char* kIcon = "ui/icon.png";                 // a 64 x 32 texture
// The two pointer-effect templates: a particle system of duration 0.5 and an animator with one
// clip of length 1.
inline constexpr const char* kClick = "artsres/prefabs/ui/common/click_effect.prefab";
inline constexpr const char* kLongPress = "arts/effects_ui/common/static_prefabs/common_longpress.prefab";

// What the page template's stored listeners heard.
inline std::vector<std::string> templateListenerCalls;

// Target of the listeners stored in the page template. It sits on the Head node, while the Button
// and Toggle that call it sit on Head/Btn, so a call arrives only if the stored node reference was
// resolved.
class TemplateListener : public engine::Component {
  public:
    // Both methods write to the global list, so a test can read the calls without finding the
    // component instance.
    void Clicked() { templateListenerCalls.push_back("template click"); }
    void Toggled(bool on) { templateListenerCalls.push_back(on ? "on" : "off"); }
};
QV_DESCRIBE_EMPTY(TemplateListener)

inline std::string PageTemplate() {
    // The arrays childrenKey and children are paired by position: the second key, the hash of
    // "Head.Btn", belongs to the node "Head/Btn". Keys join names with dots, node references with
    // slashes, and an entry added to one array needs its partner in the other. Slot is in neither
    // array; its PageProxy only marks the place for a proxy. Tests depend on the numbers here, for
    // instance the Bg canvas order 3 and the clip lengths 0.5 and 0.25.
    return R"({"name": "Page", "rect": {"anchoredPosition": [12, 34], "sizeDelta": [300, 200]},
        "transform": {"scale": [0.5, 0.5, 1]},
        "components": [
          {"type": "PageScript", "fields": {"enter": "", "enterAnimDuration": 0.75,
             "childrenKey": [)" +
           HashOf("Head") + ", " + HashOf("Head.Btn") + ", " + HashOf("Head.Anim") + ", " + HashOf("Bg") +
           R"(], "children": [{"node": "Head"}, {"node": "Head/Btn"}, {"node": "Head/Anim"}, {"node": "Bg"}]}},
          {"type": "Animator", "fields": {"clips": [{"name": "Open", "length": 0.5},
                                                    {"name": "Idle", "length": 1, "loop": true}]}}],
        "children": [
          {"name": "Head", "rect": {}, "components": [{"type": "UiTest.TemplateListener"}], "children": [
             {"name": "Btn", "rect": {}, "components": [
                {"type": "Button", "fields": {"onClick": [{"target": {"node": "Head"},
                   "component": "UiTest.TemplateListener", "method": "Clicked"}]}},
                {"type": "Toggle", "fields": {"onValueChanged": [{"target": {"node": "Head"},
                   "component": "UiTest.TemplateListener", "method": "Toggled"}]}},
                {"type": "Slider"}]},
             {"name": "Anim", "rect": {}, "components": [{"type": "Animator",
                "fields": {"clips": [{"name": "Pop", "length": 0.25}]}}]}]},
          {"name": "Bg", "rect": {}, "components": [{"type": "Canvas", "fields": {"sortingOrder": 3}},
                                                    {"type": "Renderer", "fields": {"sortingOrder": 7}}]},
          {"name": "Slot", "rect": {}, "components": [{"type": "PageProxy",
             "fields": {"parentRootPath": "Slot"}}]}]})";
}

inline std::string ProxyTemplate(const char* parentRootPath) {
    // The place name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    // The Icon key is the hash of "Slot.Proxy.Icon" whatever place is passed, so the proxy for
    // "Elsewhere" carries that key too.
    return std::string(R"({"name": "Proxy", "rect": {}, "components": [{"type": "PageProxy", "fields":
        {"parentRootPath": ")") +
           parentRootPath + R"(", "childrenKey": [)" + HashOf("Slot.Proxy.Icon") +
           R"(], "children": [{"node": "Icon"}]}}], "children": [{"name": "Icon", "rect": {}}]})";
}

// Base fixture. A derived SetUp must call this one first, because pages and player are null until
// it has run.
class UiWorld : public testing::Test {
  protected:
    // A failed ASSERT returns from here at once; gtest then skips the test body but still runs
    // TearDown, which therefore has to cope with a half-built world.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        // The string must equal the "type" and "component" values in PageTemplate, and the method
        // names below must equal its "method" values, since the JSON refers to code only by these
        // names.
        engine::ComponentRegistry::Register<TemplateListener>("UiTest.TemplateListener");
        engine::PersistentMethods::Register("Clicked", &TemplateListener::Clicked);
        engine::PersistentMethods::Register("Toggled", &TemplateListener::Toggled);
        // The list is a global that outlives each fixture, so calls from an earlier test in the
        // same process would otherwise still be in it.
        templateListenerCalls.clear();
        engine::LayerMask::SetLayerName(9, "UI3DObject");
        const fs::path bundles = root / "package" / "streaming" / "assetbundles";
        // The folders must exist before the bundles and the catalog are written, as opening an
        // output stream does not create them.
        fs::create_directories(bundles);
        ASSERT_TRUE(engine::Application::Configure(root / "package", root / "data", {}));
        engine::Scenes::Reset();
        // The && stops at the first installer that fails, so a later one never runs on top of a
        // failed one.
        ASSERT_TRUE(InstallFrame(engine::PackageSettings{}, nullptr) &&
                    InstallAssets(engine::PackageSettings{}, nullptr) &&
                    InstallUi(engine::PackageSettings{}, nullptr));

        // Each pair becomes both a bundle asset and a catalog entry in the loop below. The loose
        // proxy is left out on purpose, because it goes into the second bundle.
        const std::vector<std::pair<std::string, std::string>> templates = {
            {kPage, PageTemplate()},
            {kPlainPage, R"({"name": "Plain", "rect": {}, "components": [{"type": "PageScript"}]})"},
            {kNoScript, R"({"name": "NoScript", "rect": {}})"},
            {kProxy, ProxyTemplate("Slot")},
            {kClick, R"({"name": "click", "rect": {}, "components": [{"type": "ParticleSystem",
                        "fields": {"duration": 0.5}}]})"},
            {kLongPress, R"({"name": "longpress", "rect": {}, "components": [{"type": "Animator",
                            "fields": {"clips": [{"name": "common_longpress", "length": 1}]}}]})"},
        };
        engine::BundleWriter writer("pages");
        // The first entry is the bundle itself. Its key "pages.bundle" is the name that the asset
        // entries below list as their dependency, so the two spellings must agree.
        std::vector<engine::CatalogEntry> entries = {
            {"{streamingAssetsPath}/assetbundles/pages.bundle",
             "NRAssetBundleProvider",
             {"pages.bundle"},
             {},
             {},
             engine::EngineTypes::AssetBundleResource()},
        };
        // The path as written names the asset inside the bundle, and the normalised form is the
        // key. For kPage the entry pairs "ui/Page.prefab" with the key "assets/ui/page.prefab".
        for (const auto& [path, text] : templates) {
            writer.AddAsset(path, "template", text);
            entries.push_back({path,
                               "NRBundledAssetProvider",
                               {Key(path)},
                               {"pages.bundle"},
                               {},
                               engine::EngineTypes::Template()});
        }
        writer.AddAsset("gray.mat", "material", "gray");
        writer.AddAsset(kIcon, "texture", "64x32");
        entries.push_back({kIcon,
                           "NRBundledAssetProvider",
                           {Key(kIcon)},
                           {"pages.bundle"},
                           {},
                           engine::EngineTypes::Asset()});
        // Here the asset name and the key have nothing in common: the material is stored as
        // "gray.mat" but is found under the path that PageManager asks for.
        entries.push_back({"gray.mat",
                           "NRBundledAssetProvider",
                           {Key(NR::PageManager::grayMatPath)},
                           {"pages.bundle"},
                           {},
                           engine::EngineTypes::Asset()});
        // Written only after the last AddAsset on this writer, under the file name that the first
        // catalog entry gives.
        ASSERT_TRUE(writer.WriteToFile(bundles / "pages.bundle"));
        // In a bundle of its own, which nothing loads first: its loads complete on a later frame.
        engine::BundleWriter late("late");
        late.AddAsset(kLooseProxy, "template", ProxyTemplate("Elsewhere"));
        ASSERT_TRUE(late.WriteToFile(bundles / "late.bundle"));
        entries.push_back({"{streamingAssetsPath}/assetbundles/late.bundle",
                           "NRAssetBundleProvider",
                           {"late.bundle"},
                           {},
                           {},
                           engine::EngineTypes::AssetBundleResource()});
        entries.push_back({kLooseProxy,
                           "NRBundledAssetProvider",
                           {Key(kLooseProxy)},
                           {"late.bundle"},
                           {},
                           engine::EngineTypes::Template()});
        // One catalog covers both bundles, so it is serialised only after the entries of the late
        // bundle have been added.
        Asset::BinaryWriter out;
        Asset::CustomCatalogSerializer::CustomSerializeToStream(entries, out);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Init below needs it. Binary mode keeps the bytes free of newline
        // translation.
        std::ofstream(bundles / "customCatalog.bytes", std::ios::binary) << out.Bytes();

        player = std::make_unique<engine::Player>();
        bool ready = false;
        AddressablesManager::Init([&] { ready = true; });
        // Initialisation completes through a callback, so frames are pumped until it fires, three
        // at most. Frame() can't be used here because it also updates the facade, which isn't
        // initialised yet.
        for (int i = 0; i < 3 && !ready; ++i) {
            player->RunFrame(0.02);
            AddressablesManager::Update();
        }
        ASSERT_TRUE(ready);
        // The facade starts only once the catalog is ready, and pages is then borrowed from it,
        // not owned.
        QVFacade::Init();
        pages = QVFacade::PageMgr();
        ASSERT_NE(nullptr, pages);
    }
    void TearDown() override {
        // The facade goes first, while the content and the player it worked with still exist. The
        // addressables, queued work, bundles and templates follow, then the player, and last the
        // remaining engine-wide state.
        QVFacade::UnInit();
        engine::Addressables::Reset();
        engine::AsyncQueue::Clear();
        engine::Bundle::UnloadAll(true);
        engine::TemplateAssets::Clear();
        player.reset();
        engine::Scenes::Reset();
        engine::Input::Reset();
        // Time scale and resolution are engine-wide, so a test that changes them must not affect
        // the next. Some checks rely on this size: the point (960, 540) is the screen centre only
        // at 1920 x 1080.
        engine::Time::SetTimeScale(1.0);
        engine::Screen::SetResolution(1920, 1080);
    }

    // The catalog key of a script's asset path, as the resource manager normalises it.
    static std::string Key(std::string_view path) {
        std::string key = "assets/";
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which a plain char can hold in non-ASCII paths.
        for (char c : path) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    void Frame(double delta = 0.02) {
        // The player runs before the facade, so the facade's update sees the state this frame
        // produced.
        player->RunFrame(delta);
        QVFacade::Update();
    }
    // Runs frames until done() holds, at most `frames` of them.
    template <typename Done>
    bool FramesUntil(Done done, int frames = 200) {
        // The condition is tested before each frame, so no frame runs if it already holds. It is
        // evaluated once more for the result, so done() must bear repeated calls. With the
        // defaults the limit is 200 frames of 0.02, or 4 units of game time.
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }

    // Opens a page and waits for it; its id.
    int Open(const char* path, int layer = 0) {
        // The callback may fire inside LoadPage, if the template is already loaded, or on a later
        // frame; the flag covers both cases.
        bool loaded = false;
        pages->LoadPage(path, layer, [&] { loaded = true; });
        EXPECT_TRUE(FramesUntil([&] { return loaded; }));
        // This is the id of the page opened last, so it is the right one only if no other page
        // opens while this one loads. After a timeout the failure is recorded and whatever id is
        // current is still returned.
        return pages->GetLastPageId();
    }

    // Must stay declared before root, which is initialised from it.
    testsupport::TempFolder folder;
    const fs::path root = folder.Path();
    std::unique_ptr<engine::Player> player;
    NR::PageManager* pages = nullptr;
};

}  // namespace QV::test
