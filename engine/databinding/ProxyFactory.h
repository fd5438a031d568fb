#pragma once
// Factories of target proxies, and the prioritised factory that tries them from the highest priority down.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/databinding/TargetProxy.h"

namespace engine::databinding {

// The facility's own error: no factory could make a proxy, or a value could not be read.
class BindingException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ITargetProxyFactory {
  public:
    virtual ~ITargetProxyFactory() = default;
    // Null when this factory does not serve that member of that target.
    virtual std::shared_ptr<TargetProxy> CreateProxy(Object* target, std::string_view member) = 0;
};

// Members of the property registry, by the target's type.
class UniversalTargetProxyFactory : public ITargetProxyFactory {
  public:
    std::shared_ptr<TargetProxy> CreateProxy(Object* target, std::string_view member) override;
};

// Members every engine object has: "name" (String).
class EngineObjectProxyFactory : public ITargetProxyFactory {
  public:
    std::shared_ptr<TargetProxy> CreateProxy(Object* target, std::string_view member) override;
};

class PriorityTargetProxyFactory {
  public:
    // Among equal priorities the first registered is tried first.
    void Register(std::shared_ptr<ITargetProxyFactory> factory, int priority);
    // The first proxy made, from the highest priority down; throws BindingException when none can.
    std::shared_ptr<TargetProxy> CreateProxy(Object* target, std::string_view member,
                                             std::string_view updateTrigger = {});

  private:
    struct Slot {
        std::shared_ptr<ITargetProxyFactory> factory;
        int priority;
    };
    std::vector<Slot> factories_;  // highest priority first
};

}  // namespace engine::databinding
