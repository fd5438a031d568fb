#pragma once
// The facade's manager of named instance pools. Parked instances live under two persistent roots far out
// of view: "UIPoolRootObject" for interface templates (rectangle transform), "ObjectPools" for the others.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Object.h"
#include "frame/facade/ManagerCallCapture.h"
#include "frame/pool/GameObjectPool.h"

namespace engine {
class Node;
class Template;
}  // namespace engine

namespace QV {

class ObjectPoolManager : public SingleManager<ObjectPoolManager> {
  public:
    static constexpr std::string_view kName = "ObjectPoolManager";
    static constexpr glm::vec3 poolPos{10000.0f, 10000.0f, 10000.0f};

    void Init() override;
    // Clears every pool, destroys both roots, then drops the single instance.
    void Destroy() override;

    // Replaces any pool of that name (the replaced pool keeps its parked instances). The template is an
    // engine::Template, a template asset or a live node (see GameObjectPool).
    std::shared_ptr<GameObjectPool> CreatePool(const std::string& poolName, int initSize, int maxSize,
                                               engine::Object* prefab);
    // The same, for callers that see engine::Template only declared.
    std::shared_ptr<GameObjectPool> CreatePool(const std::string& poolName, int initSize, int maxSize,
                                               engine::Template* prefab);
    std::shared_ptr<GameObjectPool> GetPool(const std::string& poolName) const;
    engine::Node* Get(const std::string& poolName, engine::Node* parent);
    engine::Node* Get(const std::string& poolName);
    void Release(const std::string& poolName, engine::Node* obj);
    void Clear(const std::string& poolName);
    void ClearAll();

    // Made on first read.
    engine::Node* PoolRootObject();
    engine::Node* UIPoolRootObject();
    // Destroys the root held so far.
    void SetPoolRootObject(engine::Node* root);
    void SetUIPoolRootObject(engine::Node* root);

  private:
    static engine::Node* MakeRoot(const char* name, bool rect);
    static void Replace(engine::Ref<engine::Node>& slot, engine::Node* root);
    template <typename Allocate>
    engine::Node* GetWith(const std::string& poolName, Allocate allocate);

    engine::Ref<engine::Node> m_PoolRootObject;
    engine::Ref<engine::Node> m_UIPoolRootObject;
    std::map<std::string, std::shared_ptr<GameObjectPool>> m_GameObjectPools;
    int serial_ = ManagerCallCapture::NextInstanceSerial();  // for the facade's call records
};

}  // namespace QV
