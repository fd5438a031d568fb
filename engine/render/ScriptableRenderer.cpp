/*
 * Loads pipeline assets from JSON and does the bookkeeping behind render passes and features.
 * LoadLevels builds one asset per entry and asks the feature registry for an object of each listed
 * type, so factories must be registered before a load. Finished assets go into a process-wide map
 * keyed by quality level, which Current reads. Loading merely constructs the features;
 * EnsureCreated later calls their Create, and SortPasses puts queued passes in event order.
 */
#include "engine/render/ScriptableRenderer.h"

#include <algorithm>
#include <map>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/PackageSettings.h"
#include "engine/render/Quality.h"

namespace engine {

void DrawingSettings::SetShaderPassName(int index, std::string_view lightMode) {
    // An index outside 0..7 is ignored without an error.
    if (index < 0 || index >= kMaxPassNames) return;
    passNames[static_cast<size_t>(index)] = InternName(lightMode);
    // The count is one past the highest index set, not the number of calls: setting index 2 first
    // gives a count of 3, with slots 0 and 1 still empty.
    passNameCount = std::max(passNameCount, index + 1);
}

// A pass keeps its target and clear settings between frames, so without this reset one that
// configures them conditionally would inherit last frame's values. clearColor_ is the flag,
// clearColour_ the value.
void ScriptableRenderPass::ResetTarget() {
    colorTarget_ = {};
    depthTarget_ = {};
    clearDepth_ = false;
    clearColor_ = false;
    clearColour_ = glm::vec4(0.0f);
}

void ScriptableRenderer::SortPasses() {
    // Insertion sort: stable, few passes, and no buffer (std::stable_sort allocates one each frame).
    const auto event = [](const ScriptableRenderPass* p) { return static_cast<int>(p->renderPassEvent); };
    for (size_t i = 1; i < activePasses_.size(); ++i)
        for (size_t j = i; j > 0 && event(activePasses_[j]) < event(activePasses_[j - 1]); --j)
            std::swap(activePasses_[j], activePasses_[j - 1]);
}

ScriptableRendererData::~ScriptableRendererData() {
    // Features that were constructed but never created, as after a failed load, are freed without
    // a Dispose call.
    if (!created_) return;
    for (auto& feature : features_) feature->Dispose();
}

void ScriptableRendererData::AddFeature(std::unique_ptr<ScriptableRendererFeature> feature) {
    features_.push_back(std::move(feature));
    // One added feature makes the next EnsureCreated run over the whole list, not just the
    // newcomer.
    dirty_ = true;
}

void ScriptableRendererData::EnsureCreated() {
    if (!dirty_) return;
    // Cleared before the loop, so a SetDirty made inside a feature's Create is kept for the next
    // call instead of being lost.
    dirty_ = false;
    for (auto& feature : features_) {
        if (created_) feature->Dispose();
        feature->Create();
    }
    created_ = true;
}

namespace {
std::map<std::string, RendererFeatureRegistry::Factory, std::less<>>& Factories() {
    // Built on first use, so registration from another file's static initialiser works in any
    // order. Never deleted, so lookups during program exit still find a live map.
    static auto* factories = new std::map<std::string, RendererFeatureRegistry::Factory, std::less<>>();
    return *factories;
}
std::map<int, std::shared_ptr<PipelineAsset>>& AssetsByLevel() {
    static std::map<int, std::shared_ptr<PipelineAsset>> assets;
    return assets;
}
}  // namespace

void RendererFeatureRegistry::Register(std::string_view typeName, Factory factory) {
    // Registering a name again replaces its earlier factory.
    Factories()[std::string(typeName)] = std::move(factory);
}

std::unique_ptr<ScriptableRendererFeature> RendererFeatureRegistry::Make(std::string_view typeName) {
    // std::less<> lets the map be searched with a string_view directly, without building a
    // std::string.
    auto it = Factories().find(typeName);
    if (it == Factories().end()) return nullptr;
    auto feature = it->second();
    // The type name is the default name; a "name" in the pipeline file overwrites it later. A
    // factory may itself return null, which is passed on.
    if (feature) feature->name = std::string(typeName);
    return feature;
}

bool RendererFeatureRegistry::IsRegistered(std::string_view typeName) {
    return Factories().find(typeName) != Factories().end();
}

PipelineAsset::PipelineAsset() {
    // The renderers exist from construction and the list never grows or shrinks here, so
    // RendererCount stays at kRendererCount.
    for (int i = 0; i < kRendererCount; ++i) renderers_.push_back(std::make_unique<ScriptableRendererData>());
}

ScriptableRendererData* PipelineAsset::GetRenderer(int index) const {
    if (index < 0 || index >= RendererCount()) return nullptr;
    return renderers_[static_cast<size_t>(index)].get();
}

ScriptableRendererData* PipelineAsset::RendererFor(int cameraIndex) const {
    // With main renderer 2, a camera index of 1 gets renderer 1, while -1 or 7 gets renderer 2.
    // The setter keeps the main index in range, so the fallback is never null.
    if (ScriptableRendererData* own = GetRenderer(cameraIndex)) return own;
    return GetRenderer(mainRenderer_);
}

void PipelineAsset::SetForQualityLevel(int level, std::shared_ptr<PipelineAsset> asset) {
    // A null asset removes the level's entry, so that level falls back to level 0 again.
    if (asset)
        AssetsByLevel()[level] = std::move(asset);
    else
        AssetsByLevel().erase(level);
}

// The pointer is borrowed from the map: replacing or clearing the level destroys the asset unless
// someone else shares it.
PipelineAsset* PipelineAsset::Current() {
    auto& assets = AssetsByLevel();
    if (auto it = assets.find(QualitySettings::GetQualityLevel()); it != assets.end())
        return it->second.get();
    if (auto it = assets.find(0); it != assets.end()) return it->second.get();
    return nullptr;
}

void PipelineAsset::ClearAll() {
    AssetsByLevel().clear();
}

namespace {

// Always returns false, so a parser can report and leave in one statement. A null error drops the
// text.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// The feature joins the renderer as the last step, so a refused entry leaves the renderer's list
// unchanged.
bool ReadFeature(const rapidjson::Value& v, const std::string& at, ScriptableRendererData& renderer,
                 std::string* error) {
    if (!v.IsObject() || !v.HasMember("type") || !v["type"].IsString())
        return Fail(error, at + ": expected {\"type\": name, ...}");
    const std::string type = v["type"].GetString();
    auto feature = RendererFeatureRegistry::Make(type);
    if (!feature) return Fail(error, at + ": unknown feature type \"" + type + "\"");
    if (v.HasMember("name")) {
        if (!v["name"].IsString()) return Fail(error, at + ".name: expected a text");
        feature->name = v["name"].GetString();
    }
    if (v.HasMember("active")) {
        if (!v["active"].IsBool()) return Fail(error, at + ".active: expected true or false");
        feature->isActive = v["active"].GetBool();
    }
    if (v.HasMember("settings")) {
        const rapidjson::Value& settings = v["settings"];
        if (!settings.IsObject()) return Fail(error, at + ".settings: expected an object");
        // PackageSettings parses text, so the already parsed object is written back to JSON first.
        // Its own message lands in inner and is reported behind the path, as in
        // "levels[0].renderers[1][2].settings: ...".
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        settings.Accept(writer);
        std::string inner;
        auto object = PackageSettings::FromJson(text.GetString(), &inner);
        if (!object || !feature->LoadSettings(*object, &inner))
            return Fail(error, at + ".settings: " + inner);
    }
    renderer.AddFeature(std::move(feature));
    return true;
}

bool ReadLevel(const rapidjson::Value& v, const std::string& at,
               std::pair<int, std::shared_ptr<PipelineAsset>>& out, std::string* error) {
    if (!v.IsObject() || !v.HasMember("level") || !v["level"].IsInt())
        return Fail(error, at + ": expected {\"level\": number, ...}");
    out.first = v["level"].GetInt();
    out.second = std::make_shared<PipelineAsset>();
    PipelineAsset& asset = *out.second;
    if (v.HasMember("mainCameraRendererIndex")) {
        if (!v["mainCameraRendererIndex"].IsInt())
            return Fail(error, at + ".mainCameraRendererIndex: expected a number");
        // An integer outside 0..3 is not an error; the setter turns it into 0.
        asset.SetMainCameraRendererIndex(v["mainCameraRendererIndex"].GetInt());
    }
    if (v.HasMember("colorGradingLutSize")) {
        if (!v["colorGradingLutSize"].IsInt())
            return Fail(error, at + ".colorGradingLutSize: expected a number");
        asset.colorGradingLutSize = v["colorGradingLutSize"].GetInt();
    }
    if (v.HasMember("supportsCameraOpaqueTexture")) {
        if (!v["supportsCameraOpaqueTexture"].IsBool())
            return Fail(error, at + ".supportsCameraOpaqueTexture: expected true or false");
        asset.supportsCameraOpaqueTexture = v["supportsCameraOpaqueTexture"].GetBool();
    }
    // All four renderers already exist, so leaving out the list, or giving fewer than four, leaves
    // the rest without features.
    if (!v.HasMember("renderers")) return true;
    const rapidjson::Value& renderers = v["renderers"];
    if (!renderers.IsArray() || renderers.Size() > static_cast<rapidjson::SizeType>(asset.RendererCount()))
        return Fail(error, at + ".renderers: expected a list of at most " +
                               std::to_string(asset.RendererCount()) + " feature lists");
    for (rapidjson::SizeType r = 0; r < renderers.Size(); ++r) {
        const std::string rAt = at + ".renderers[" + std::to_string(r) + "]";
        if (!renderers[r].IsArray()) return Fail(error, rAt + ": expected a list of features");
        for (rapidjson::SizeType f = 0; f < renderers[r].Size(); ++f)
            if (!ReadFeature(renderers[r][f], rAt + "[" + std::to_string(f) + "]",
                             *asset.GetRenderer(static_cast<int>(r)), error))
                return false;
    }
    return true;
}

}  // namespace

bool PipelineAsset::LoadLevels(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("levels") || !doc["levels"].IsArray())
        return Fail(error, "expected {\"levels\": [...]}");
    // Assets are collected here first, so an error in a late entry discards them all and the
    // installed ones stay in use.
    std::vector<std::pair<int, std::shared_ptr<PipelineAsset>>> levels;
    for (rapidjson::SizeType i = 0; i < doc["levels"].Size(); ++i) {
        levels.emplace_back();
        if (!ReadLevel(doc["levels"][i], "levels[" + std::to_string(i) + "]", levels.back(), error))
            return false;
    }
    // Installed in file order: the last entry wins if a level is listed twice, and levels the file
    // doesn't mention keep their current asset.
    for (auto& [level, asset] : levels) SetForQualityLevel(level, std::move(asset));
    return true;
}

}  // namespace engine
