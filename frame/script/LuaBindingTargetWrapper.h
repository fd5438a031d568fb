#pragma once
// The UI data-binding facility within reach of the scripts: target proxies, typed value writes and reads, and
// a few object helpers. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "binding/LuaRef.h"
#include "engine/databinding/ProxyFactory.h"

namespace engine {
class Node;
class Object;
class ScrollRect;
}  // namespace engine

namespace UIFramework {

class LuaBindingTargetWrapper {
  public:
    LuaBindingTargetWrapper() = delete;
    using BoxedValue = engine::databinding::BoxedValue;
    using TargetProxy = engine::databinding::TargetProxy;

    // A new factory: the reflection factory at priority 0, the engine-object factory at 10.
    static void PreWarmWrapper();
    // Empty until the first proxy request or PreWarmWrapper.
    static const std::shared_ptr<engine::databinding::PriorityTargetProxyFactory>& Factory();

    // Null for a LuaBehaviour (exactly that type). Otherwise the factory's proxy; the facility's
    // BindingException when no factory serves the member.
    static std::shared_ptr<TargetProxy> GetTargetProxy(engine::Object* target, std::string_view targetName,
                                                       std::string_view updateTrigger);

    // Without converter: the typed setter of the proxy's type code when sourceValue unwraps to it (a script
    // integer stands for any integer type it fits). Otherwise, or when that throws: the safe conversion of
    // convertedValue (converter) or sourceValue, through the untyped setter. A null or unsettable proxy is
    // logged and nothing is written.
    static void SetTargetValue(TargetProxy* target, const BoxedValue& sourceValue, bool converter,
                               const BoxedValue& convertedValue);
    // Empty, logged, for a null or unreadable proxy; errors of the proxy reach the caller.
    static BoxedValue GetTargetValue(TargetProxy* target);
    // The target object's name; "invalidTarget" without a proxy or a live target.
    static std::string GetTargetName(const TargetProxy* target);
    // The logs for targets that are not proxies, with their text form.
    static void LogNotSettable(std::string_view targetText);
    static void LogNotReadable(std::string_view targetText);

    static void SetParent(engine::Node* item, engine::Node* parent, bool worldPositionStays);
    static void SetSiblingIndex(engine::Node* target, int index);
    static binding::LuaTable GetLuaTable(engine::Node* target);
    // The scroll area on target or its nearest ancestor with one; null for a missing target.
    static engine::ScrollRect* GetScrollRect(engine::Node* target);
    static engine::Object* LoadSprite(std::string_view spriteName);
    static void ReleaseSprite(std::string_view spritePath);
};

}  // namespace UIFramework
