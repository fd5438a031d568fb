#pragma once
// How a manager's wrap file makes the manager itself the script value of its facade field, so that scripts
// call its operations as methods: QV.QVFacade.ResMgr:LoadAsync(path, type, callback). The field gives nil
// while empty; a handle kept past UnInit (or past the Init that replaced its manager) reads destroyed like a
// destroyed engine object: IsNull is true and its members raise "object destroyed".

#include <utility>

#include "binding/ClassBinder.h"
#include "frame/facade/QVFacade.h"

namespace QV {

// Call from the wrap of T after RegisterFrameScriptClasses' facade wrap: it replaces that field's
// placeholder.
template <typename T>
void BindFacadeField(binding::LuaEnv& env, binding::ClassBinder<T>& binder, const char* field) {
    binder.LiveWhile([](const T& manager) { return QVFacade::Current<T>() == &manager; });
    binding::ClassBinder<QVFacade>(env, "QV.QVFacade").StaticProperty(field, [] {
        return QVFacade::Shared<T>();
    });
}

// Binds op(manager, args...) both as the method `name` and as the static function `name` acting on
// T::Instance(); the static form does nothing, or answers R() (nil, "", 0), while there is no instance.
template <typename T, typename R, typename... A>
void BindOperation(binding::ClassBinder<T>& binder, const char* name, R (*op)(T&, A...)) {
    binder.Method(name, op);
    binder.StaticFunction(name, [op](A... args) -> R {
        T* manager = T::Instance();
        if (manager == nullptr) return R();
        return op(*manager, std::forward<A>(args)...);
    });
}

}  // namespace QV
