#pragma once
// What the two component singleton bases share: the instance lookup and the creation and destroy moments.

#include <string>
#include <typeinfo>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"

namespace QVFramework::detail {

// The type's name without its namespaces ("QV::AppMain" gives "AppMain").
std::string ShortTypeName(const std::type_info& type);

// Main thread only; takes no locks.
template <typename T>
class ComponentSingleton : public engine::Component {
  public:
    static T* Instance() {
        if (released) return nullptr;
        if (!s_Instance) {
            s_Instance = engine::World::Current().FindFirst<T>();
            if (!s_Instance) {
                engine::Node* node = engine::Node::Create("@" + ShortTypeName(typeid(T)));
                // The creation moment, and with it the initialisation hook, runs inside AddComponent.
                T* created = node->AddComponent<T>();
                s_Instance = created;
            }
        }
        return s_Instance.Get();
    }

    // Tests only: lets a destroyed singleton be found or made again, as in a new process.
    static void ForgetReleaseForTest() {
        released = false;
        s_Instance.Reset();
    }

    // Also for a singleton placed in a scene.
    void OnCreate() final {
        GetNode()->SetSurvivesSceneLoads(true);
        RunInit();
    }
    // Once destroyed, the singleton is never made again. A stray second instance going away leaves the
    // live one in place.
    void OnDestroy() final {
        RunRelease();
        T* stored = s_Instance.Get();
        if (stored != nullptr && stored != static_cast<T*>(this)) return;
        released = true;
        s_Instance.Reset();
    }

  protected:
    ComponentSingleton() = default;
    virtual void RunInit() = 0;
    virtual void RunRelease() = 0;

  private:
    static inline engine::Ref<T> s_Instance;
    static inline bool released = false;
};

}  // namespace QVFramework::detail
