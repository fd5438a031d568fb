#pragma once
// The bridge to classes of the native side (the platform SDK), called by class and method name. On this host
// the native classes are fakes that tests and the app register by name.
//
//   engine::NativeClass device("com.example.Device");
//   device.AddStaticMethod("model", [](const engine::NativeArgs&) { return engine::NativeValue{"QV-1"}; });
//   engine::NativeBridge::RegisterClass(std::move(device));
//   engine::NativeBridge::CallStatic("com.example.Device", "model").Text();   // "QV-1"
//
// Two call forms: CallStatic and GetStaticField never throw (a failed NativeCallResult), while
// CallStaticOrThrow and NewObject, like NativeObject::Call, hand on what the native side throws unchanged
// (a NativeException, engine/native/NativeException.h), as a Java exception reaches its caller.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/native/NativeValue.h"

namespace engine {

// A native class as the bridge sees it: a name, static methods and static fields by name, and how its objects
// are made. A method reports a failure by throwing, as a native method raises.
class NativeClass {
  public:
    using Method = std::function<NativeValue(const NativeArgs&)>;
    using Constructor = std::function<std::shared_ptr<NativeObject>(const NativeArgs&)>;

    explicit NativeClass(std::string name);

    const std::string& Name() const { return name_; }
    // Adds or replaces a static method; define them all before registering the class.
    NativeClass& AddStaticMethod(std::string name, Method method);
    // Null when there is no such method.
    const Method* FindStaticMethod(std::string_view name) const;
    // Adds or replaces a static field's value; a new value means registering the class again.
    NativeClass& AddStaticField(std::string name, NativeValue value);
    // Null when there is no such field.
    const NativeValue* FindStaticField(std::string_view name) const;
    // How NewObject makes an object of this class; none: the class has no public constructor.
    NativeClass& SetConstructor(Constructor constructor);
    const Constructor& GetConstructor() const { return constructor_; }

  private:
    std::string name_;
    std::map<std::string, Method, std::less<>> staticMethods_;
    std::map<std::string, NativeValue, std::less<>> staticFields_;
    Constructor constructor_;
};

// The process-wide registry of native classes. Every operation is thread-safe.
class NativeBridge {
  public:
    // The engine's own player class, whose static field currentActivity holds the running game activity (a
    // NativeObject; null while there is none).
    static constexpr std::string_view kPlayerClass = "engine.HeadlessPlayer";
    static constexpr std::string_view kCurrentActivityField = "currentActivity";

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
    // The same, throwing: what the method throws passes on unchanged; a missing class throws NativeException
    // "java.lang.ClassNotFoundException", a missing method "java.lang.NoSuchMethodError".
    static NativeValue CallStaticOrThrow(std::string_view className, std::string_view method,
                                         const NativeArgs& args = {});
    // A static field's value. Never throws: a missing class or field gives a failed result.
    static NativeCallResult GetStaticField(std::string_view className, std::string_view field);
    // The player class's currentActivity; null while there is none.
    static std::shared_ptr<NativeObject> CurrentActivity();
    // Makes an object of the class on the calling thread. Throws like CallStaticOrThrow; a class without a
    // constructor throws "java.lang.NoSuchMethodError". Never null.
    static std::shared_ptr<NativeObject> NewObject(std::string_view className, const NativeArgs& args = {});

    // The calling thread's attachment to the native side's virtual machine. Threads start detached; the
    // native side's own threads (NativeThread) are attached from their start. Nothing refuses a call from a
    // detached thread: fakes record the state, so tests see which calls came from where.
    static void AttachCurrentThread();
    static void DetachCurrentThread();
    static bool IsCurrentThreadAttached();
};

}  // namespace engine
