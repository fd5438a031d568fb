/*
 * Keeps the open pages in a table indexed by page id and drives their life from template to close.
 * LoadPage and LoadPageSync fetch a template through the resource manager and instantiate it;
 * Register checks the instance, anchors it under PageRoot and puts it in a slot; UnloadPage plays
 * the exit, empties the slot and returns the id for reuse. Later calls find the page by id, either
 * through PageAt, which throws, or through FindPage, which gives null. Destroy unloads counted
 * assets and drops the instance.
 */
#include "ui/page/PageManager.h"

#include <exception>
#include <utility>

#include "assets/resource/ResourceManager.h"
#include "engine/anim/Animator.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Physics.h"
#include "engine/render/Rendering.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/RectTransform.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/objects/LuaUtils.h"
#include "frame/objects/Utils.h"
#include "frame/script/EngineExtension.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {

namespace {

engine::CanvasGroup* CanvasGroupOf(engine::Node* node) {
    if (auto* group = node->GetComponent<engine::CanvasGroup>()) return group;
    return node->AddComponent<engine::CanvasGroup>();
}

// Recurses over the whole subtree and sets the given node last.
void SetLayerBelow(engine::Node* node, int layer) {
    for (engine::Node* child : node->Children()) SetLayerBelow(child, layer);
    node->SetLayer(layer);
}

}  // namespace

void PageManager::Init() {
    // Zero means no serial yet. Init, Update and Destroy each test for it, so whichever runs first
    // takes the number and the others record under the same one.
    if (serial_ == 0) serial_ = ManagerCallCapture::NextInstanceSerial();
    ManagerCallCapture::Record(kName, "Init", serial_);
    // The root is a scene object: with no player running there is no world to build it in.
    if (engine::Player::Current() != nullptr) PageRoot::Instance()->Init();
}

void PageManager::Update() {
    if (serial_ == 0) serial_ = ManagerCallCapture::NextInstanceSerial();
    ManagerCallCapture::Record(kName, "Update", serial_);
}

void PageManager::Destroy() {
    if (serial_ == 0) serial_ = ManagerCallCapture::NextInstanceSerial();
    ManagerCallCapture::Record(kName, "Destroy", serial_);
    ResourceManager* rm = QVFacade::ResMgr();
    // The open pages go with the layers below; their proxies' templates are released here, as a close does.
    if (rm != nullptr)
        for (const Slot& slot : pageList)
            if (PageScript* page = slot.page.Get())
                for (const std::string& p : page->proxyPaths) rm->Unload(p);
    // Must follow the loop above, which needs the slots to reach the pages' proxy paths.
    pageList.clear();
    unUsedId.clear();
    if (engine::Player::Current() != nullptr) PageRoot::Instance()->Destroy();
    // Once for each reference the material's loads took, none when it was never read.
    if (rm != nullptr)
        for (; grayMatLoads_ > 0; --grayMatLoads_) rm->Unload(grayMatPath);
    m_GrayMat.Reset();
    ClearInstance();
}

// Strict lookup with two different errors. With three slots, id 3 is out of range, while id 1
// after UnloadPage(1) is in range but not open. An open slot whose page object is gone also counts
// as not open.
PageScript& PageManager::PageAt(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= pageList.size())
        throw PageError("[PageManager] page id " + std::to_string(id) +
                        " is out of range (pages: " + std::to_string(pageList.size()) + ")");
    PageScript* page = pageList[static_cast<size_t>(id)].page.Get();
    if (!pageList[static_cast<size_t>(id)].open || page == nullptr)
        throw PageError("[PageManager] page " + std::to_string(id) + " is not open");
    return *page;
}

PageScript* PageManager::FindPage(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= pageList.size()) return nullptr;
    const Slot& slot = pageList[static_cast<size_t>(id)];
    return slot.open ? slot.page.Get() : nullptr;
}

// Closed ids come back in the order they were closed. With three slots and pages 0 and then 2
// closed, the next opened pages get 0, 2 and then 3. The last is the table's size; the table grows
// in Register, not here.
int PageManager::GetUnUsedPageId() {
    if (!unUsedId.empty()) {
        const int id = unUsedId.front();
        unUsedId.pop_front();
        return id;
    }
    return static_cast<int>(pageList.size());
}

// Turns an instance into an open page. A root without a PageScript or a rectangle is destroyed
// before the throw, so that no stray node stays in the world; the table has not been touched by
// then.
void PageManager::Register(engine::Node* instance, const std::string& path, int layerType) {
    auto* page = instance->GetComponent<PageScript>();
    engine::RectTransform* rect = engine::RectTransform::Of(instance);
    if (page == nullptr || rect == nullptr) {
        engine::World::Current().DestroyImmediate(instance);
        throw PageError("[PageManager] " + path + " is no page: its root needs a rectangle and a PageScript");
    }
    // Sibling order counts among the children of the current parent, so the page is anchored
    // before it is moved last.
    PageRoot::Instance()->AnchorPage(instance, layerType);
    rect->SetAsLastSibling();
    page->path = path;
    const int id = GetUnUsedPageId();
    lastPageId = id;
    page->Init(id);
    if (static_cast<size_t>(id) == pageList.size())
        pageList.push_back({true, page});
    else
        pageList[static_cast<size_t>(id)] = {true, page};
}

// The callback runs only after a page has been registered, and its id can then be read from
// lastPageId. Without a resource manager the call returns silently; a missing template or a failed
// instantiation does not call back either.
void PageManager::LoadPage(const std::string& path, int layerType, Action luaCallBack) {
    ResourceManager* rm = QVFacade::ResMgr();
    if (rm == nullptr) return;
    // A completion inside this call reports to the caller; a later one has no caller and logs.
    auto inCall = std::make_shared<bool>(true);
    rm->LoadAsync(path, engine::EngineTypes::Template(),
                  [this, path, layerType, luaCallBack = std::move(luaCallBack), inCall](
                      const std::string&, engine::Object* asset) {
                      if (asset == nullptr) {
                          QVLog::LogError("[PageManager:LoadPage] 找不到page预制件: " + path);
                          return;
                      }
                      // Compared before any member is touched, since the captured pointer may no
                      // longer belong to a live manager.
                      if (Instance() != this) return;  // this manager was destroyed meanwhile
                      engine::Node* instance = engine::TemplateAssets::Instantiate(asset);
                      if (instance == nullptr) return;
                      try {
                          Register(instance, path, layerType);
                      } catch (const PageError& e) {
                          if (*inCall) throw;
                          QVLog::LogError(e.what());
                          return;
                      }
                      if (luaCallBack) luaCallBack();
                  });
    *inCall = false;
}

// Returns the template asset, not the page, whose id is left in lastPageId. A PageError from
// Register goes straight to the caller.
engine::Object* PageManager::LoadPageSync(const std::string& path, int layerType) {
    ResourceManager* rm = QVFacade::ResMgr();
    engine::Object* asset = rm != nullptr ? rm->LoadSync(path, engine::EngineTypes::Template()) : nullptr;
    if (asset == nullptr) {
        QVLog::LogError("[PageManager:LoadPageSync] 找不到page预制件: " + path);
        return nullptr;
    }
    engine::Node* instance = engine::TemplateAssets::Instantiate(asset);
    if (instance == nullptr) return nullptr;
    Register(instance, path, layerType);
    return asset;
}

void PageManager::UnloadPage(int pageId, Action luaCallBack) {
    PageScript& page = PageAt(pageId);
    page.SetExitEvent(std::move(luaCallBack));
    page.PlayExit();
    // The exit action may have opened pages, growing the table: index again.
    pageList[static_cast<size_t>(pageId)] = Slot{};
    // Queued only now, so that a page opened by the exit action cannot be given the id still being
    // closed.
    unUsedId.push_back(pageId);
}

// The node stays active and the slot open, so GetPageActive is not changed by hiding. Show sets
// the same three values back.
void PageManager::Hide(int pageId) {
    engine::CanvasGroup* group = CanvasGroupOf(PageAt(pageId).GetNode());
    group->alpha = 0.0f;
    group->interactable = false;
    group->blocksRaycasts = false;
}

void PageManager::Show(int pageId) {
    engine::CanvasGroup* group = CanvasGroupOf(PageAt(pageId).GetNode());
    group->alpha = 1.0f;
    group->interactable = true;
    group->blocksRaycasts = true;
}

void PageManager::ShowOnTop(int pageId) {
    PageAt(pageId).GetTransform().SetAsLastSibling();
}

void PageManager::SetPageActive(int id, bool isActive) {
    PageScript* page = FindPage(id);
    if (page == nullptr) return;
    if (page->GetNode()->ActiveSelf() != isActive) page->GetNode()->SetActive(isActive);
}

bool PageManager::GetPageActive(int id) const {
    const PageScript* page = FindPage(id);
    return page != nullptr && page->GetNode()->ActiveSelf();
}

// Hides a page by moving its whole subtree to the "Default" layer and shows it on "UI", leaving
// the node's active flag alone. Each node below gets the same layer, so a child that had another
// one loses it.
void PageManager::SetPageActiveByLayer(int id, bool isActive) {
    PageScript* page = FindPage(id);
    if (page == nullptr) return;
    const int layer = engine::LayerMask::NameToLayer(isActive ? "UI" : "Default");
    engine::Node* node = page->GetNode();
    if (node->Layer() == layer) return;
    SetLayerBelow(node, layer);
    if (auto* raycaster = node->GetComponent<engine::GraphicRaycaster>()) raycaster->SetEnabled(isActive);
}

bool PageManager::GetPageActiveByLayer(int id) const {
    const PageScript* page = FindPage(id);
    return page != nullptr && page->GetNode()->Layer() == engine::LayerMask::NameToLayer("UI");
}

// Stands between PageAt and FindPage: an id out of range throws, while a closed page within range
// gives null.
PageScript* PageManager::GetPageScript(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= pageList.size())
        throw PageError("[PageManager] page id " + std::to_string(id) +
                        " is out of range (pages: " + std::to_string(pageList.size()) + ")");
    return FindPage(id);
}

engine::Component* PageManager::GetPageComponent(int id, std::string_view component) const {
    return UIFramework::Binding::EngineExtension::ComponentOfTypeName(*PageAt(id).GetNode(), component);
}

void PageManager::PlayEnterAnim(int pageId, Action luaCallBack) {
    PageScript& page = PageAt(pageId);
    page.SetEnterEvent(std::move(luaCallBack));
    page.PlayEnter();
}

void PageManager::PlayPageAnim(int pageId, const std::string& animName, AnimCallback overrideCallback,
                               float offestTime) {
    PageScript& page = PageAt(pageId);
    page.PlayAnim(animName, page.anim(), 0, std::move(overrideCallback), offestTime);
}

void PageManager::PlayChildAnim(int pageId, uint32_t childHash, const std::string& animName, int layer,
                                AnimCallback overrideCallback, float offestTime) {
    PageScript& page = PageAt(pageId);
    engine::Node* child = page.GetChild(childHash);
    engine::Animator* animator = child != nullptr ? child->GetComponent<engine::Animator>() : nullptr;
    // An animator in an inactive hierarchy is treated like a missing one: nothing is played and
    // the callback gets null at once, so a caller waiting for it can go on.
    if (animator != nullptr && child->ActiveInHierarchy()) {
        page.PlayAnim(animName, animator, layer, std::move(overrideCallback), offestTime);
        return;
    }
    if (overrideCallback) overrideCallback(nullptr);
}

void PageManager::SetAnimCompleteListener(int pageId, uint32_t childHash, const std::string& animName,
                                          AnimCallback luaCallback) {
    if (!luaCallback) return;
    PageScript& page = PageAt(pageId);
    engine::Animator* animator = nullptr;
    // Hash 0 stands for the page's own animator. An unknown child, or one without an animator,
    // passes null on to the page.
    if (childHash == 0) {
        animator = page.anim();
    } else if (engine::Node* child = page.GetChild(childHash)) {
        animator = child->GetComponent<engine::Animator>();
    }
    page.SetAnimCompleteListener(animName, animator, std::move(luaCallback));
}

// A closed page within range is ignored, and loadedCallback is then not called.
void PageManager::LoadPageProxy(int id, const std::string& assetPath, Action loadedCallback) {
    if (id < 0 || static_cast<size_t>(id) >= pageList.size())
        throw PageError("[PageManager] page id " + std::to_string(id) +
                        " is out of range (pages: " + std::to_string(pageList.size()) + ")");
    if (PageScript* page = FindPage(id)) page->LoadPageProxy(assetPath, std::move(loadedCallback));
}

engine::Object* PageManager::GrayMat() {
    if (m_GrayMat) return m_GrayMat.Get();
    ResourceManager* rm = QVFacade::ResMgr();
    if (rm == nullptr) return nullptr;
    engine::Object* loaded = rm->LoadSync(grayMatPath, engine::EngineTypes::Asset());
    // Counts each load that returned an asset, material or not, because Destroy unloads once per
    // load. Two reads that both find another type leave the count at 2 and nothing cached.
    if (loaded != nullptr) ++grayMatLoads_;
    // Kept only when it is a material; the next read tries again.
    auto* material = dynamic_cast<engine::Material*>(loaded);
    m_GrayMat = material;
    return material;
}

engine::Camera* PageManager::GetUiCamera() const {
    return PageRoot::Instance()->uiCamera.Get();
}

engine::Node* PageManager::GetUiFixedCanvas() const {
    return PageRoot::Instance()->fixedRoot.Get();
}

// The flag must be the number of a CameraClearFlags value, as it is cast directly. Without a UI
// camera the call does nothing.
void PageManager::SetCameraFlag(int flag) {
    if (engine::Camera* camera = GetUiCamera())
        camera->SetClearFlags(static_cast<engine::CameraClearFlags>(flag));
}

std::map<std::string, engine::Node*> PageManager::GenAllChildNameMap(engine::Node* root) {
    std::map<std::string, engine::Node*> map;
    if (root == nullptr) return map;
    for (auto& [path, node] : LuaUtils::GeneratePrefabMap(&root->GetTransform())) map[path] = node;
    return map;
}

// The keys are hashes of the path strings that GenAllChildNameMap uses as keys. Should two paths
// hash alike, the later entry replaces the earlier.
std::map<uint32_t, engine::Node*> PageManager::GenAllChildHashNameMap(engine::Node* root) {
    std::map<uint32_t, engine::Node*> map;
    if (root == nullptr) return map;
    for (auto& [path, node] : LuaUtils::GeneratePrefabMap(&root->GetTransform()))
        map[Utils::ToHash(std::string_view(path))] = node;
    return map;
}

}  // namespace QV::NR
