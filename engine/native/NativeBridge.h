#pragma once
// The bridge to classes of the native side (the platform SDK), called by class and method name. On this host
// the native classes are fakes that tests and the app register by name.
//
//   engine::NativeClass device("com.example.Device");
//   device.AddStaticMethod("model", [](const engine::NativeArgs&) { return engine::NativeValue{"QV-1"}; });
//   engine::NativeBridge::RegisterClass(std::move(device));
//   engine::NativeBridge::CallStatic("com.example.Device", "model").Text();   // "QV-1"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/native/NativeValue.h"

namespace engine {

// A native class as the bridge sees it: a name and static methods by name. A method reports a failure by
// throwing, as a native method raises; the bridge turns that into a failed result.
class NativeClass {
  public:
    using Method = std::function<NativeValue(const NativeArgs&)>;

    explicit NativeClass(std::string name);

    const std::string& Name() const { return name_; }
    // Adds or replaces a static method; define them all before registering the class.
    NativeClass& AddStaticMethod(std::string name, Method method);
    // Null when there is no such method.
    const Method* FindStaticMethod(std::string_view name) const;

  private:
    std::string name_;
    std::map<std::string, Method, std::less<>> staticMethods_;
};

// The process-wide registry of native classes. Every operation is thread-safe.
class NativeBridge {
  public:
    // Replaces a class registered under the same name; calls already running on the old one finish.
    static void RegisterClass(NativeClass nativeClass);
    static void UnregisterClass(std::string_view name);
    static bool HasClass(std::string_view name);
    // Forgets every class (tests, shutdown).
    static void Clear();

    // Calls a static method on the calling thread, outside the registry's lock (so the method may call the
    // bridge or a proxy). Never throws: a missing class or method, or a method that throws, gives a failed
    // result naming them.
    static NativeCallResult CallStatic(std::string_view className, std::string_view method,
                                       const NativeArgs& args = {});
};

}  // namespace engine
