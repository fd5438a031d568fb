/*
 * Builds an icon out of preloaded objects and keeps track of each one until it is given back. A
 * request goes from SetObj to the layer's paths and slots, through Create to the preloader, and
 * the resulting node is reset and remembered. The item layer holds a single node, replaced when
 * its path changes, whereas effect and addition slots are filled on first use and then reused.
 * DestroyObj empties layers through GiveBack, and Destroy does so for all three after running the
 * callback.
 */
#include "widgets/display/CombineItemPrefab.h"

#include "assets/preload/ResourcePrealoder.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "frame/facade/QVFacade.h"

namespace QV::NR {

namespace {

// Accepts null because callers pass on whatever Create returned.
void ResetTransform(engine::Node* node) {
    if (node == nullptr) return;
    engine::Transform& t = node->GetTransform();
    t.SetLocalPosition(glm::vec3(0.0f));
    t.SetLocalScale(glm::vec3(1.0f));
    // glm's constructor takes w first, so this is the identity rotation.
    t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void GiveBack(engine::Ref<engine::Node>& slot) {
    engine::Node* instance = slot.Get();
    // The slot is emptied before the object goes, so nothing that runs during its destruction can
    // find it here and give it back a second time.
    slot.Reset();
    if (instance == nullptr) return;
    if (ResourcePrealoder* preloader = QVFacade::ResPreloader())
        preloader->DestroyObject(instance);
    else
        engine::Destroy(instance);  // no preloader: made elsewhere, gone at the frame's end
}

// For a size of 3, indices 0 to 2 pass while -1 and 3 fail; an empty layer accepts none.
bool Within(int index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

}  // namespace

void CombineItemPrefab::OnCreate() {
    // The slots follow Objs, not Paths, because Objs sets the size of a layer.
    m_Effects.assign(Effect.Objs.size(), nullptr);
    m_Additions.assign(Addition.Objs.size(), nullptr);
}

engine::Node* CombineItemPrefab::ParentOf(const CombineSubInternal& layer) const {
    engine::Node* parent = layer.Parent.Get();
    return parent != nullptr ? parent : GetNode();
}

engine::Node* CombineItemPrefab::Create(const std::string& path, const CombineSubInternal& layer) const {
    ResourcePrealoder* preloader = QVFacade::ResPreloader();
    return preloader != nullptr ? preloader->CreateGameObjectToParent(path, ParentOf(layer)) : nullptr;
}

const CombineSubInternal* CombineItemPrefab::LayerOf(ItemCombineType type) const {
    switch (type) {
        case ItemCombineType::Item:
            return &Item;
        case ItemCombineType::Effect:
            return &Effect;
        case ItemCombineType::Addition:
            return &Addition;
    }
    // Reached by a number outside the enum; SetObj then returns null.
    return nullptr;
}

// Returns the member itself, so a resize by the caller lasts. Item has no slot list, as its one
// node lives in m_CurItemObj.
std::vector<engine::Ref<engine::Node>>* CombineItemPrefab::SlotsOf(ItemCombineType type) {
    if (type == ItemCombineType::Effect) return &m_Effects;
    if (type == ItemCombineType::Addition) return &m_Additions;
    return nullptr;
}

engine::Node* CombineItemPrefab::SetItem(int type) {
    if (!Within(type, Item.Objs.size())) return nullptr;
    const std::string path = Within(type, Item.Paths.size()) ? Item.Paths[static_cast<size_t>(type)] : "";
    // Both conditions count: after a failed creation the path matches but the node is null, so the
    // next call tries again. Two types with the same path share the icon, which is returned
    // without resetting its transform.
    if (m_CurItemPath == path && m_CurItemObj) return m_CurItemObj.Get();
    // Has to come before the two assignments: it hands back the old node, which they would
    // overwrite, and it clears m_CurItemPath.
    DestroyObj(ItemCombineType::Item, {});
    m_CurItemPath = path;
    m_CurItemObj = Create(path, Item);
    ResetTransform(m_CurItemObj.Get());
    return m_CurItemObj.Get();
}

engine::Node* CombineItemPrefab::SetObj(ItemCombineType type, int subType) {
    if (type == ItemCombineType::Item) return SetItem(subType);
    const CombineSubInternal* layer = LayerOf(type);
    std::vector<engine::Ref<engine::Node>>* slots = SlotsOf(type);
    if (layer == nullptr || slots == nullptr || !Within(subType, layer->Objs.size())) return nullptr;
    // Sized at creation; a layer grown since gets its slots here.
    if (slots->size() < layer->Objs.size()) slots->resize(layer->Objs.size());
    // Taken after the resize, which may move the elements and leave an earlier reference dangling.
    engine::Ref<engine::Node>& slot = (*slots)[static_cast<size_t>(subType)];
    if (!slot && Within(subType, layer->Paths.size()))
        slot = Create(layer->Paths[static_cast<size_t>(subType)], *layer);
    // Runs for a reused object too, so any move or scaling done since the last call is undone.
    ResetTransform(slot.Get());
    return slot.Get();
}

void CombineItemPrefab::DestroyObj(ItemCombineType type, const std::vector<int>& subTypes) {
    if (type == ItemCombineType::Item) {
        if (m_CurItemObj) GiveBack(m_CurItemObj);
        m_CurItemPath.clear();
        m_CurItemObj.Reset();
        return;
    }
    std::vector<engine::Ref<engine::Node>>* slots = SlotsOf(type);
    if (slots == nullptr) return;
    if (subTypes.empty()) {
        for (auto& slot : *slots) GiveBack(slot);
        return;
    }
    // Indices outside the slots are skipped, and a repeated one is harmless: for {1, 1} the second
    // pass finds slot 1 already empty.
    for (int subType : subTypes)
        if (Within(subType, slots->size())) GiveBack((*slots)[static_cast<size_t>(subType)]);
}

void CombineItemPrefab::Destroy() {
    if (m_destroyCallback) {
        // Moved out and cleared before the call, so a callback that calls Destroy again, or the
        // later OnDestroy, does not run it twice. It runs while the layers still hold their
        // objects.
        const Action callback = std::move(m_destroyCallback);
        m_destroyCallback = nullptr;
        callback();
    }
    DestroyObj(ItemCombineType::Item, {});
    DestroyObj(ItemCombineType::Effect, {});
    DestroyObj(ItemCombineType::Addition, {});
}

}  // namespace QV::NR
