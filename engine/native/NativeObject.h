#pragma once
// An object of the native side (a Java object): its class name and instance methods by name. Native classes
// make them (NativeBridge::NewObject), native methods return them, and the client calls their methods.
// Fakes of native classes make one and add its methods, or derive and add them in their constructor.
//
//   auto toast = std::make_shared<engine::NativeObject>("android.widget.Toast");
//   toast->AddMethod("show", [](const engine::NativeArgs&) { return engine::NativeValue{}; });
//   toast->Call("show");

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/native/NativeValue.h"

namespace engine {

class NativeObject {
  public:
    using Method = std::function<NativeValue(const NativeArgs&)>;

    explicit NativeObject(std::string className);
    virtual ~NativeObject();
    NativeObject(const NativeObject&) = delete;
    NativeObject& operator=(const NativeObject&) = delete;

    const std::string& ClassName() const { return className_; }
    // Adds or replaces a method. Before the object is handed out: the table is read without a lock, by any
    // thread, also by several at once.
    NativeObject& AddMethod(std::string name, Method method);
    bool HasMethod(std::string_view name) const;

    // Runs the method on the calling thread. What it throws passes on unchanged; a missing method throws
    // NativeException "java.lang.NoSuchMethodError".
    NativeValue Call(std::string_view method, const NativeArgs& args = {}) const;
    // The same, never throwing: a failed result naming the class and the method.
    NativeCallResult TryCall(std::string_view method, const NativeArgs& args = {}) const;

  private:
    std::string className_;
    std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace engine
