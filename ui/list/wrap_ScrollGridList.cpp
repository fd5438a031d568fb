// How scripts see ScrollGridList and its items: the settings as fields, the callbacks through their setters
// taking script functions (nil clears), elements as any script value handed back unchanged, 0-based indices.
#include <memory>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "ui/list/ScrollGridList.h"
#include "ui/support/LuaScriptValue.h"

namespace QV::UIFramework {

// Registers the item class and the list class in the given environment. Values cross the border
// through ToScriptValue on the way in and FromScriptValue on the way out, and a new method that
// takes or returns an element needs the same pair.
void WrapScrollGridList(binding::LuaEnv& env) {
    using Item = ScrollGridListItem;
    // Assigning Data and calling ChangeData are the same operation, so an item is updated either
    // way. The getter spells out its return type because a lambda with a deduced one would return
    // a copy of the value instead of the reference.
    binding::ClassBinder<Item>(env, "QV.UIFramework.ScrollGridListItem")
        .Property(
            "Data", [](const Item& i) -> const binding::LuaValue& { return FromScriptValue(i.Data()); },
            [](Item& i, binding::LuaValue v) { i.ChangeData(ToScriptValue(std::move(v))); })
        .Property("DisplayObject", &Item::DisplayObject, &Item::SetDisplayObject)
        .Property("size", &Item::Size)
        .Property("IsHoldingDisplayObject", &Item::IsHoldingDisplayObject)
        .Method("ChangeData", [](Item& i, binding::LuaValue v) { i.ChangeData(ToScriptValue(std::move(v))); })
        .Method("HoldDisplayObject", &Item::HoldDisplayObject)
        .Method("IsHoldDisplayObject", &Item::IsHoldDisplayObject)
        .Method("RefreshHoldItemPosition", &Item::RefreshHoldItemPosition)
        .Method("DropDisplayObject", &Item::DropDisplayObject)
        .Method("Destroy", &Item::Destroy);

    using List = ScrollGridList;
    // itemObject accepts a wider type than the other node fields, which take nodes only.
    // DisplayAreaSize is copied into a new vec2, so a script that alters the result doesn't alter
    // the list.
    binding::ClassBinder<List>(env, "QV.UIFramework.ScrollGridList")
        .Base<engine::Component>()
        .Property(
            "itemObject", [](const List& l) { return l.itemObject.Get(); },
            [](List& l, engine::Object* o) {
                // A component stands for its object, so scripts can hand over a page child's component.
                if (auto* c = dynamic_cast<engine::Component*>(o)) o = c->GetNode();
                // dynamic_cast gives null for null and for an object that is not a node, so nil
                // clears the field and so does an object of another kind, without an error.
                l.itemObject = dynamic_cast<engine::Node*>(o);
            })
        .Property(
            "defaultObject", [](const List& l) { return l.defaultObject.Get(); },
            [](List& l, engine::Node* n) { l.defaultObject = n; })
        .Property(
            "cacheArea", [](const List& l) { return l.cacheArea.Get(); },
            [](List& l, engine::Node* n) { l.cacheArea = n; })
        .Property("preloadCountOfRow", &List::preloadCountOfRow)
        .Property("loadCountPerFrame", &List::loadCountPerFrame)
        .Property("useInterval", &List::useInterval)
        .Property("loadingInterval", &List::loadingInterval)
        .Property("center", &List::center)
        .Property("reuseItem", &List::reuseItem)
        .Property("isFastScrollOptimization", &List::isFastScrollOptimization)
        .Property("scrollToSpeed", &List::scrollToSpeed)
        .Property("Count", &List::Count)
        .Property("DisplayAreaSize", [](List& l) { return glm::vec2(l.DisplayAreaSize()); })
        .Property("scrollRect", &List::ScrollArea)
        .Method("Init", &List::Init)
        .Method("SetCreateFunction",
                [](List& l, binding::LuaFunction fn) {
                    // Each setter below makes this test first: the list must get an empty
                    // std::function for nil, since a lambda around an empty script function would
                    // pass for a real one.
                    if (!fn) return l.SetCreateFunction(nullptr);
                    // Shared ownership keeps the script function alive as long as the list holds
                    // the lambda or a copy of it, after this call has returned and its own
                    // argument is gone.
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // The script is called without arguments and must return the node it created,
                    // which is converted back to a node pointer for the list.
                    l.SetCreateFunction([held] { return held->Call<engine::Node*>(); });
                })
        .Method("SetItemBindFunction",
                [](List& l, binding::LuaFunction fn) {
                    if (!fn) return l.SetItemBindFunction(nullptr);
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // Here the data comes first, then the node, then the index. The scroll view's
                    // refresh action puts the node first, so a script function can't be moved from
                    // one list to the other unchanged.
                    l.SetItemBindFunction([held](const ScriptValuePtr& data, engine::Node* obj, int index) {
                        held->Call(FromScriptValue(data), obj, index);
                    });
                })
        .Method("AddDestroyCallback",
                [](List& l, binding::LuaFunction fn) {
                    // Nil is passed on as an empty callback and not wrapped.
                    if (!fn) return l.AddDestroyCallback(nullptr);
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // The script gets just the element's data, as the value it once put in, and
                    // neither a node nor an index.
                    l.AddDestroyCallback(
                        [held](const ScriptValuePtr& data) { held->Call(FromScriptValue(data)); });
                })
        .Method("AddOnComplete",
                [](List& l, binding::LuaFunction fn) {
                    // Same test as for the other callbacks, made before anything is wrapped.
                    if (!fn) return l.AddOnComplete(nullptr);
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // Calls the script with no arguments, so a function that needs to know which
                    // list has finished must capture it itself.
                    l.AddOnComplete([held] { held->Call(); });
                })
        .Method("Add", [](List& l, binding::LuaValue v) { l.Add(ToScriptValue(std::move(v))); })
        .Method("Set",
                [](List& l, int index, binding::LuaValue v) { l.Set(index, ToScriptValue(std::move(v))); })
        .Method("Get", &List::Get)
        .Method("RemoveAt", &List::RemoveAt)
        .Method("Remove", [](List& l, binding::LuaValue v) { return l.Remove(ToScriptValue(std::move(v))); })
        .Method("RemoveLaterIndex", &List::RemoveLaterIndex)
        .Method("ClearByCount", &List::ClearByCount)
        .Method("Clear", &List::Clear)
        .Method("ReInitList", &List::ReInitList)
        .Method("Refresh", &List::Refresh)
        .Method("RefreshItem", &List::RefreshItem)
        .Method("RefreshPos", &List::RefreshPos)
        .Method("RefreshDataAndPos", &List::RefreshDataAndPos)
        .Method("ScrollTo", &List::ScrollTo)
        .Method("ScrollToByAnim", &List::ScrollToByAnim)
        .Method("ScrollToNearest", &List::ScrollToNearest)
        .Method("StopScroll", &List::StopScroll)
        .Method("ResetScrollPosition", &List::ResetScrollPosition)
        .Method("SetListSizeDirty", &List::SetListSizeDirty)
        .Method("IsHorizontal", &List::IsHorizontal)
        .Method("GetItemPosition", &List::GetItemPosition);
}

}  // namespace QV::UIFramework
