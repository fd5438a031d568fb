/*
 * Loads a language's fallback fonts asynchronously and gives them to the default font only as a
 * complete set. ChangeFont prepares one pending slot per path; each completion checks its tag and
 * fills its slot, and the one that fills the last slot installs the list, releases the previous
 * set and runs the callback. The State is held apart from the manager so that late completions can
 * tell they are stale. Each font in a slot stands for one load reference, given back when the slot
 * is released.
 */
#include "frame/presentation/LanguageManager.h"

#include <utility>

#include "frame/log/QVLog.h"
#include "frame/pool/IResourceLoading.h"

namespace QV {

namespace {

LanguageManager::TextLocalizationInit& InstalledInit() {
    static LanguageManager::TextLocalizationInit init;
    return init;
}

void UnloadPath(const std::string& path) {
    if (IResourceLoading* loading = IResourceLoading::Current()) loading->Unload(path);
}

}  // namespace

struct LanguageManager::State {
    struct Slot {
        std::string path;
        std::shared_ptr<engine::FontAsset> font;
    };
    // Every ChangeFont takes the next tag; completions of older tags are stale.
    int tag = 0;
    std::vector<Slot> pending;                              // the fonts of the current call
    std::vector<Slot> active;                               // the complete set in the fallback list
    engine::Ref<engine::FontAsset>* defaultFont = nullptr;  // the manager's field, while it lives

    // Skips slots without a font, as they hold no reference. A path listed twice has two slots and
    // is unloaded twice, once for each load.
    static void Release(std::vector<Slot>& slots) {
        for (Slot& slot : slots) {
            if (slot.font) UnloadPath(slot.path);
        }
        slots.clear();
    }
};

void LanguageManager::SetTextLocalizationInit(TextLocalizationInit init) {
    InstalledInit() = std::move(init);
}

LanguageManager::LanguageManager() : state_(std::make_shared<State>()) {
    state_->defaultFont = &defaultFontAsset;
    // Until the first ChangeFont, Fonts() therefore answers three null entries.
    state_->pending.resize(3);
}

LanguageManager::~LanguageManager() {
    // A running completion holds the State and may keep it alive past the manager, so the pointer
    // into the manager must not remain.
    state_->defaultFont = nullptr;
}

void LanguageManager::Init() {
    ManagerCallCapture::Record(kName, "Init", serial_);
    defaultFontAsset = engine::TextSettings::DefaultFont();
}

void LanguageManager::Destroy() {
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    // Raised before the releases, so that no late answer can put a font into the emptied slots.
    ++state_->tag;  // loads still in flight unload their fonts when they arrive
    State::Release(state_->pending);
    State::Release(state_->active);
    ClearInstance();
}

void LanguageManager::InitTextFonts() {
    if (const TextLocalizationInit& init = InstalledInit()) init(nullptr, &LanguageManager::LoadFont);
}

void LanguageManager::InitTextFonts(const std::vector<std::string>& languageConfig) {
    // The configuration is passed by address, so the installed function must not keep the pointer
    // after it returns.
    if (const TextLocalizationInit& init = InstalledInit()) init(&languageConfig, &LanguageManager::LoadFont);
}

std::shared_ptr<engine::FontAsset> LanguageManager::LoadFont(const std::string& path) {
    IResourceLoading* loading = IResourceLoading::Current();
    if (loading == nullptr) return nullptr;
    engine::AssetPtr asset = loading->LoadSync(path, kFontType);
    if (asset == nullptr) return nullptr;
    auto font = std::dynamic_pointer_cast<engine::FontAsset>(asset);
    if (font == nullptr || font->IsDestroyed()) {
        loading->Unload(path);  // not a font: give back the reference the load took
        return nullptr;
    }
    return font;
}

std::vector<std::shared_ptr<engine::FontAsset>> LanguageManager::Fonts() const {
    std::vector<std::shared_ptr<engine::FontAsset>> fonts;
    // `pending` is empty once a set has completed, and then the active set is the last call's.
    const std::vector<State::Slot>& slots = state_->pending.empty() ? state_->active : state_->pending;
    for (const State::Slot& slot : slots) fonts.push_back(slot.font);
    return fonts;
}

void LanguageManager::ChangeFont(const std::vector<std::string>& fontPathArray,
                                 std::function<void()> callback) {
    State& s = *state_;
    // Covers the fonts that had already arrived; the new tag below makes those still in flight
    // stale.
    State::Release(s.pending);  // fonts of a superseded, unfinished call
    const int tag = ++s.tag;
    loadSize = static_cast<int>(fontPathArray.size());
    s.pending.resize(fontPathArray.size());
    // Slots and paths are all in place before the first load starts, so even an answer given
    // inside LoadAsync finds its slot.
    for (size_t i = 0; i < fontPathArray.size(); ++i) s.pending[i].path = fontPathArray[i];

    IResourceLoading* loading = IResourceLoading::Current();
    if (loading == nullptr) return;
    // One callback shared by all completions, whichever of them turns out to be the last.
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    // Weak, so that loads in flight do not keep the State alive; a failed lock is treated like an
    // old tag.
    const std::weak_ptr<State> weak = state_;
    for (size_t i = 0; i < fontPathArray.size(); ++i) {
        const std::string path = fontPathArray[i];
        loading->LoadAsync(path, kFontType,
                           [weak, tag, i, path, shared](const std::string&, const engine::AssetPtr& asset) {
                               auto font = std::dynamic_pointer_cast<engine::FontAsset>(asset);
                               const std::shared_ptr<State> state = weak.lock();
                               // The reference was taken for this request whether or not anyone
                               // still wants the font, so it is given back here.
                               if (state == nullptr || state->tag != tag) {
                                   if (asset != nullptr) UnloadPath(path);  // stale: nobody keeps it
                                   return;
                               }
                               if (font == nullptr || font->IsDestroyed()) {
                                   if (asset != nullptr) UnloadPath(path);
                                   QVLog::LogError("加载字体文件[" + path + "]失败");
                                   return;
                               }
                               State::Slot& slot = state->pending[i];
                               if (slot.font) UnloadPath(path);  // a second answer for one request
                               slot.font = std::move(font);
                               // Only the answer that fills the last gap gets past this loop. With
                               // three paths answered in the order 2, 0, 1, the first stops at
                               // slot 0, the second at slot 1, and the third goes on.
                               for (const State::Slot& each : state->pending) {
                                   if (!each.font) return;
                               }
                               std::vector<engine::Ref<engine::FontAsset>> list;
                               for (const State::Slot& each : state->pending)
                                   list.emplace_back(each.font.get());
                               if (state->defaultFont != nullptr && *state->defaultFont)
                                   (*state->defaultFont)->SetFallbackFonts(std::move(list));
                               // Released only after the new list is installed, so the default
                               // font does not lose fonts it still uses. A font in both sets stays
                               // loaded, as the new set holds its own reference.
                               State::Release(state->active);
                               state->active = std::move(state->pending);
                               state->pending.clear();
                               // Without this a repeated answer would still match the tag and
                               // index the emptied `pending`.
                               ++state->tag;  // the set is complete: nothing more belongs to it
                               // Runs last, with the State settled, so the callback may itself
                               // call ChangeFont.
                               if (*shared) (*shared)();
                           });
    }
}

}  // namespace QV
