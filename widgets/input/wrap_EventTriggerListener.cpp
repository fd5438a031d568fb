// How scripts see the pointer listener: its eighteen callback fields, the value they may keep on it, the
// event handlers (which scripts may call with an event of their own) and Get.
#include <any>
#include <memory>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "widgets/input/EventTriggerListener.h"

namespace QV::NR {

namespace {
using ScriptValue = std::shared_ptr<binding::LuaValue>;  // std::any needs a copyable value

// The result is a reference, either into the box the listener holds or to the shared nil. The
// first kind is good only while that box lives, so copy the value before anything can replace
// parameter.
const binding::LuaValue& Parameter(const EventTriggerListener& l) {
    // Static because a reference to it is returned; a plain local would leave that reference
    // dangling.
    static const binding::LuaValue kNil;
    // The pointer form of any_cast gives null instead of throwing, so an empty parameter, or one
    // that C++ code filled with another type, reads as nil.
    const auto* held = std::any_cast<ScriptValue>(&l.parameter);
    return held != nullptr && *held ? **held : kNil;
}

// Each call makes a new box instead of writing into the old one, so another holder of the old
// pointer keeps its value. A nil value is boxed too: the std::any is then not empty, though
// Parameter reads nil either way.
void SetParameter(EventTriggerListener& l, binding::LuaValue value) {
    l.parameter = std::make_shared<binding::LuaValue>(std::move(value));
}
}  // namespace

void WrapEventTriggerListener(binding::LuaEnv& env) {
    using L = EventTriggerListener;
    // Fields and handlers do not always match in spelling: onDragBegin stands beside OnBeginDrag,
    // onUpdateSelect beside OnUpdateSelected. onBecameInvisible, onBecameVisible and onDestroy
    // have no handler bound here. isDrag is given a getter and no setter.
    binding::ClassBinder<L>(env, "QV.NR.EventTriggerListener")
        .StaticFunction("Get", &L::Get)
        .Property("onClick", &L::onClick)
        .Property("onDown", &L::onDown)
        .Property("onEnter", &L::onEnter)
        .Property("onExit", &L::onExit)
        .Property("onUp", &L::onUp)
        .Property("onSelect", &L::onSelect)
        .Property("onUpdateSelect", &L::onUpdateSelect)
        .Property("onDeSelect", &L::onDeSelect)
        .Property("onDragBegin", &L::onDragBegin)
        .Property("onDrag", &L::onDrag)
        .Property("onDragEnd", &L::onDragEnd)
        .Property("onDrop", &L::onDrop)
        .Property("onScroll", &L::onScroll)
        .Property("onMove", &L::onMove)
        .Property("onBecameInvisible", &L::onBecameInvisible)
        .Property("onBecameVisible", &L::onBecameVisible)
        .Property("onDestroy", &L::onDestroy)
        .Property("onCustom", &L::onCustom)
        .Property("parameter", &Parameter, &SetParameter)
        .Property("isDrag", &L::IsDrag)
        .Method("OnPointerClick", &L::OnPointerClick)
        .Method("OnPointerDown", &L::OnPointerDown)
        .Method("OnPointerEnter", &L::OnPointerEnter)
        .Method("OnPointerExit", &L::OnPointerExit)
        .Method("OnPointerUp", &L::OnPointerUp)
        .Method("OnSelect", &L::OnSelect)
        .Method("OnUpdateSelected", &L::OnUpdateSelected)
        .Method("OnDeselect", &L::OnDeselect)
        .Method("OnDrop", &L::OnDrop)
        .Method("OnScroll", &L::OnScroll)
        .Method("OnMove", &L::OnMove)
        .Method("OnDrag", &L::OnDrag)
        .Method("OnBeginDrag", &L::OnBeginDrag)
        .Method("OnEndDrag", &L::OnEndDrag)
        .Method("OnCustom", &L::OnCustom);
}

}  // namespace QV::NR
