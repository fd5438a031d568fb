#pragma once
// A client-side object implementing a named interface of the native side (the platform SDK). The native side
// calls its methods by name, on a thread of its own, and the handlers run on that thread: they may only touch
// thread-safe state, and queue anything for the main thread themselves.
//
//   class LogSink : public engine::NativeProxy {
//   public:
//       LogSink() : NativeProxy("com.example.ILogSink") {
//           Handle("send", [](const engine::NativeArgs& args) { ...; return engine::NativeValue{}; });
//       }
//   };

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/native/NativeValue.h"

namespace engine {

class NativeProxy {
  public:
    using Handler = std::function<NativeValue(const NativeArgs&)>;

    explicit NativeProxy(std::string interfaceName);
    virtual ~NativeProxy();
    NativeProxy(const NativeProxy&) = delete;
    NativeProxy& operator=(const NativeProxy&) = delete;

    const std::string& InterfaceName() const { return interfaceName_; }
    bool HasMethod(std::string_view method) const;

    // Called by the native side, on any thread, also on several at once. An unknown method or a handler
    // that throws gives a failed result (nothing is logged: the native side sees the failure).
    NativeCallResult Invoke(std::string_view method, const NativeArgs& args) const;

  protected:
    // Constructors only: the table is read without a lock once the proxy is handed to the native side.
    void Handle(std::string method, Handler handler);

  private:
    std::string interfaceName_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace engine
