#include "engine/native/NativeBridge.h"

#include <exception>
#include <mutex>
#include <utility>

namespace engine {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const NativeClass>, std::less<>> classes;  // guarded by mutex
};

Registry& State() {
    static Registry* registry = new Registry();  // never destroyed: native threads may call at exit
    return *registry;
}

std::shared_ptr<const NativeClass> Find(std::string_view name) {
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(name);
    return it == registry.classes.end() ? nullptr : it->second;
}

}  // namespace

NativeClass::NativeClass(std::string name) : name_(std::move(name)) {}

NativeClass& NativeClass::AddStaticMethod(std::string name, Method method) {
    staticMethods_[std::move(name)] = std::move(method);
    return *this;
}

const NativeClass::Method* NativeClass::FindStaticMethod(std::string_view name) const {
    const auto it = staticMethods_.find(name);
    return it == staticMethods_.end() || !it->second ? nullptr : &it->second;
}

void NativeBridge::RegisterClass(NativeClass nativeClass) {
    auto shared = std::make_shared<const NativeClass>(std::move(nativeClass));
    Registry& registry = State();
    std::shared_ptr<const NativeClass> replaced;  // released outside the lock: its methods may own threads
    {
        std::lock_guard lock(registry.mutex);
        auto& slot = registry.classes[shared->Name()];
        replaced = std::exchange(slot, std::move(shared));
    }
}

void NativeBridge::UnregisterClass(std::string_view name) {
    Registry& registry = State();
    std::shared_ptr<const NativeClass> removed;
    {
        std::lock_guard lock(registry.mutex);
        const auto it = registry.classes.find(name);
        if (it == registry.classes.end()) return;
        removed = std::move(it->second);
        registry.classes.erase(it);
    }
}

bool NativeBridge::HasClass(std::string_view name) {
    return Find(name) != nullptr;
}

void NativeBridge::Clear() {
    Registry& registry = State();
    std::map<std::string, std::shared_ptr<const NativeClass>, std::less<>> removed;
    {
        std::lock_guard lock(registry.mutex);
        removed.swap(registry.classes);
    }
}

NativeCallResult NativeBridge::CallStatic(std::string_view className, std::string_view method,
                                          const NativeArgs& args) {
    const std::shared_ptr<const NativeClass> nativeClass = Find(className);
    if (!nativeClass) return NativeCallResult::Failure("native class not found: " + std::string(className));
    const NativeClass::Method* call = nativeClass->FindStaticMethod(method);
    if (call == nullptr) {
        return NativeCallResult::Failure("native method not found: " + std::string(className) + "." +
                                         std::string(method));
    }
    try {
        return NativeCallResult::Success((*call)(args));
    } catch (const std::exception& e) {
        return NativeCallResult::Failure(std::string(className) + "." + std::string(method) + ": " +
                                         e.what());
    } catch (...) {
        return NativeCallResult::Failure(std::string(className) + "." + std::string(method) +
                                         ": unknown exception");
    }
}

}  // namespace engine
