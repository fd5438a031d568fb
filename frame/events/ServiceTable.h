#pragma once
// The static registration table that declaring libraries fill in place of marks on their classes: each class
// lists its static functions as providers of named services and as callbacks of named services. A library
// adds its classes with a ServiceRegistrar object at namespace scope, or with
// ServiceTable::Program().Add(...) at start-up before EventRegisterManager::Initialize runs.
//
//   const QVFramework::ServiceRegistrar kWsdkServices({"QV.NativeCore.Wsdk", {
//       {QVFramework::ServiceKind::Callback, "init", {"InitCallback", &Wsdk::InitCallback}},
//       {QVFramework::ServiceKind::Provider, "Customer_open", {"CustomerOpen", &Wsdk::CustomerOpen}},
//   }});
//
// A registrar in a static library is linked only when something else in its file is used.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/events/EventDelegate.h"
#include "frame/events/EventException.h"
#include "frame/events/EventRegisterManager.h"

namespace QVFramework {

// The two marks a function can carry; a function with both is listed twice.
enum class ServiceKind { Provider = 0, Callback = 1 };

// A static function of any arity returning nothing, with its name for the registry's logs. Parameters are
// taken by value or by const reference; either way its delegate's listeners take const references.
class ServiceFunction {
  public:
    template <typename... Args>
    requires(... && (!std::is_reference_v<Args> || std::is_const_v<std::remove_reference_t<Args>>))
        ServiceFunction(std::string name,
                        void (*function)(Args...))  // NOLINT: a table row converts from a pair
        : name_(std::move(name)),
          signature_("Void " + name_ + "(" +
                     JoinNames({EventTypeName<std::remove_cvref_t<Args>>::FullName()...}) + ")"),
          type_(EventRegisterManager::GetActionType<Args...>()),
          parameterCount_(sizeof...(Args)),
          create_([function] { return MakeDelegate(function); }) {}

    const std::string& Name() const { return name_; }
    // "Void Name(System.String)".
    const std::string& Signature() const { return signature_; }
    // Null when no action shape fits.
    const DelegateType* Type() const { return type_; }

    // A delegate of one listener, this function. Throws EventException when no action shape fits.
    EventDelegate CreateDelegate() const;

  private:
    template <typename... Args>
    static EventDelegate MakeDelegate(void (*function)(Args...)) {
        if constexpr (sizeof...(Args) > 4) {
            return EventDelegate();
        } else if constexpr ((... && std::is_reference_v<Args>)) {
            return EventDelegate(StageworkAction<Args...>(function));
        } else {
            return EventDelegate(StageworkAction<const std::remove_cvref_t<Args>&...>(
                [function](const std::remove_cvref_t<Args>&... args) { function(args...); }));
        }
    }
    static std::string JoinNames(const std::vector<std::string>& names);

    std::string name_;
    std::string signature_;
    const DelegateType* type_;
    size_t parameterCount_;
    std::function<EventDelegate()> create_;
};

struct ServiceRow {
    ServiceKind kind;
    std::string ServiceName;
    ServiceFunction function;
};

// One declaring class: its full name and its marked functions in declaration order.
struct ServiceClass {
    std::string name;
    std::vector<ServiceRow> rows;
};

class ServiceTable {
  public:
    // The table of the whole program, read by EventRegisterManager::Initialize().
    static ServiceTable& Program();

    // Classes are visited in the order they were added.
    void Add(ServiceClass serviceClass) { classes_.push_back(std::move(serviceClass)); }
    const std::vector<ServiceClass>& Classes() const { return classes_; }

  private:
    std::vector<ServiceClass> classes_;
};

// Adds its class to the program's table when it is constructed.
class ServiceRegistrar {
  public:
    explicit ServiceRegistrar(ServiceClass serviceClass) {
        ServiceTable::Program().Add(std::move(serviceClass));
    }
};

}  // namespace QVFramework
