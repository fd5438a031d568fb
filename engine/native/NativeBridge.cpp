/*
 * Keeps native classes in one process-wide map by name and runs their static methods, field reads
 * and constructors for callers. A lookup copies a shared_ptr under the registry's mutex and
 * releases the lock before the class is used, so a native method may itself register, remove or
 * call classes. That copy also keeps a class alive through a running call when another thread
 * replaces it. Registered classes are const, which is why their tables are read without a lock.
 * The attachment flag is separate state, one per thread.
 */
#include "engine/native/NativeBridge.h"

#include <mutex>
#include <utility>

#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"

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

// Returns a copy of the pointer, made while the lock is held, so the class outlives a later
// UnregisterClass or Clear for as long as the caller keeps it. The map's std::less<> compares the
// string_view directly, without building a string.
std::shared_ptr<const NativeClass> Find(std::string_view name) {
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(name);
    return it == registry.classes.end() ? nullptr : it->second;
}

std::shared_ptr<const NativeClass> FindOrThrow(std::string_view name) {
    std::shared_ptr<const NativeClass> nativeClass = Find(name);
    if (!nativeClass) throw NativeException("java.lang.ClassNotFoundException", std::string(name));
    return nativeClass;
}

// Each thread has its own flag, so attaching or detaching one thread leaves the others as they
// were.
thread_local bool attached = false;

}  // namespace

NativeClass::NativeClass(std::string name) : name_(std::move(name)) {}

NativeClass& NativeClass::AddStaticMethod(std::string name, Method method) {
    staticMethods_[std::move(name)] = std::move(method);
    return *this;
}

// A name stored with an empty std::function counts as missing, because calling it would throw
// std::bad_function_call. The result points into this class's map, so the caller must hold the
// class for as long as it uses the pointer.
const NativeClass::Method* NativeClass::FindStaticMethod(std::string_view name) const {
    const auto it = staticMethods_.find(name);
    return it == staticMethods_.end() || !it->second ? nullptr : &it->second;
}

NativeClass& NativeClass::AddStaticField(std::string name, NativeValue value) {
    staticFields_[std::move(name)] = std::move(value);
    return *this;
}

const NativeValue* NativeClass::FindStaticField(std::string_view name) const {
    const auto it = staticFields_.find(name);
    return it == staticFields_.end() ? nullptr : &it->second;
}

NativeClass& NativeClass::SetConstructor(Constructor constructor) {
    constructor_ = std::move(constructor);
    return *this;
}

void NativeBridge::RegisterClass(NativeClass nativeClass) {
    auto shared = std::make_shared<const NativeClass>(std::move(nativeClass));
    Registry& registry = State();
    std::shared_ptr<const NativeClass> replaced;  // released outside the lock: its methods may own threads
    {
        std::lock_guard lock(registry.mutex);
        // For a new name operator[] makes an empty slot, and replaced then ends up null. The name
        // must be read here, before the next line moves shared away.
        auto& slot = registry.classes[shared->Name()];
        replaced = std::exchange(slot, std::move(shared));
    }
}

void NativeBridge::UnregisterClass(std::string_view name) {
    Registry& registry = State();
    // Declared outside the locked block so that, if this is the last reference, the class is
    // destroyed with the mutex free; a destructor that calls the bridge would otherwise deadlock.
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
    // Swapping with an empty map keeps the locked part short, and the classes are released when
    // the function returns, after the lock.
    std::map<std::string, std::shared_ptr<const NativeClass>, std::less<>> removed;
    {
        std::lock_guard lock(registry.mutex);
        removed.swap(registry.classes);
    }
}

NativeCallResult NativeBridge::CallStatic(std::string_view className, std::string_view method,
                                          const NativeArgs& args) {
    // Held until the call returns: call points into this class, and the method may unregister its
    // own class while it runs.
    const std::shared_ptr<const NativeClass> nativeClass = Find(className);
    if (!nativeClass) return NativeCallResult::Failure("native class not found: " + std::string(className));
    const NativeClass::Method* call = nativeClass->FindStaticMethod(method);
    if (call == nullptr) {
        return NativeCallResult::Failure("native method not found: " + std::string(className) + "." +
                                         std::string(method));
    }
    // A method "model" of "com.example.Device" that throws with the text "busy" gives the error
    // "com.example.Device.model: busy".
    return CallCatchingNative(className, method, [&] { return (*call)(args); });
}

NativeValue NativeBridge::CallStaticOrThrow(std::string_view className, std::string_view method,
                                            const NativeArgs& args) {
    const std::shared_ptr<const NativeClass> nativeClass = FindOrThrow(className);
    const NativeClass::Method* call = nativeClass->FindStaticMethod(method);
    if (call == nullptr) {
        throw NativeException("java.lang.NoSuchMethodError",
                              "no static method " + std::string(method) + " in " + std::string(className));
    }
    return (*call)(args);
}

NativeCallResult NativeBridge::GetStaticField(std::string_view className, std::string_view field) {
    const std::shared_ptr<const NativeClass> nativeClass = Find(className);
    if (!nativeClass) return NativeCallResult::Failure("native class not found: " + std::string(className));
    const NativeValue* value = nativeClass->FindStaticField(field);
    if (value == nullptr) {
        return NativeCallResult::Failure("native field not found: " + std::string(className) + "." +
                                         std::string(field));
    }
    // The value is copied into the result while nativeClass still keeps the field alive.
    return NativeCallResult::Success(*value);
}

std::shared_ptr<NativeObject> NativeBridge::CurrentActivity() {
    NativeCallResult field = GetStaticField(kPlayerClass, kCurrentActivityField);
    // A failed result holds the null alternative, so a missing class, a missing field and a field
    // of another kind all give null here without a check of ok.
    auto* activity = std::get_if<std::shared_ptr<NativeObject>>(&field.value);
    // Moves out of the local result only; the registered field keeps its own reference.
    return activity != nullptr ? std::move(*activity) : nullptr;
}

std::shared_ptr<NativeObject> NativeBridge::NewObject(std::string_view className, const NativeArgs& args) {
    const std::shared_ptr<const NativeClass> nativeClass = FindOrThrow(className);
    if (!nativeClass->GetConstructor()) {
        throw NativeException("java.lang.NoSuchMethodError", "no constructor of " + std::string(className));
    }
    std::shared_ptr<NativeObject> made = nativeClass->GetConstructor()(args);
    // A constructor that returns null is turned into an exception, which lets callers use the
    // result of NewObject unchecked.
    if (made == nullptr) {
        throw NativeException("java.lang.NullPointerException",
                              "the constructor of " + std::string(className) + " made nothing");
    }
    return made;
}

void NativeBridge::AttachCurrentThread() {
    attached = true;
}

void NativeBridge::DetachCurrentThread() {
    attached = false;
}

bool NativeBridge::IsCurrentThreadAttached() {
    return attached;
}

}  // namespace engine
