// How scripts see LoopScrollView and ListView: the settings as fields (padding as {left, right, top,
// bottom}), the callbacks through their setters taking script functions (nil clears), the data as a script
// table whose entries reach the callbacks as they are, and 0-based indices throughout.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/ui/Mask.h"
#include "ui/list/LoopScrollView.h"
#include "ui/support/LuaScriptValue.h"

namespace QV::UIFramework {

namespace {

using View = LoopScrollView;

// Gives null for an empty function, so a caller can test the result once and choose between
// clearing and wrapping. Otherwise the function moves into shared ownership, because copies of the
// std::function that captures it must refer to the same script function.
std::shared_ptr<binding::LuaFunction> Held(binding::LuaFunction fn) {
    if (!fn) return nullptr;
    return std::make_shared<binding::LuaFunction>(std::move(fn));
}

// The order left, right, top, bottom is shared with PaddingFrom and must stay the same in both, or
// reading a padding and writing it back would swap sides.
std::vector<int> PaddingOf(const engine::RectOffset& p) {
    return {p.left, p.right, p.top, p.bottom};
}

// Starts from a default RectOffset and not from the view's current padding, so a short table
// doesn't keep the old values of the sides it leaves out.
engine::RectOffset PaddingFrom(const std::vector<int>& v) {
    engine::RectOffset p;
    int* slots[] = {&p.left, &p.right, &p.top, &p.bottom};
    // Stops at the shorter of the table and the four slots. {5, 7} sets left to 5 and right to 7
    // and leaves top and bottom at their defaults; a fifth entry is ignored.
    for (size_t i = 0; i < v.size() && i < 4; ++i) *slots[i] = v[i];
    return p;
}

}  // namespace

// Registers ItemInfo, the scroll view and the list view built on it in the given environment.
void WrapLoopScrollView(binding::LuaEnv& env) {
    // transform is bound with a getter alone, so no way to assign it is registered here.
    binding::ClassBinder<View::ItemInfo>(env, "QV.UIFramework.LoopScrollView.ItemInfo")
        .Property("dataIndex", &View::ItemInfo::dataIndex)
        .Property("anchordPos", &View::ItemInfo::anchordPos)
        .Property("size", &View::ItemInfo::size)
        .Property("transform", [](const View::ItemInfo& i) { return i.transform.Get(); })
        .Method("TransformIndex", &View::ItemInfo::TransformIndex);

    // Reading padding builds a new list each time, so a script that changes one entry must assign
    // the whole table back. TotalPages and CurPage are assigned through their setters. SetActive
    // is static in C++ but bound as a method: the view it is called on is ignored, and only the
    // node and the flag count.
    binding::ClassBinder<View>(env, "QV.UIFramework.LoopScrollView")
        .Base<engine::Component>()
        .Property(
            "scrollRect", [](const View& v) { return v.scrollRect.Get(); },
            [](View& v, engine::ScrollRect* s) { v.scrollRect = s; })
        .Property(
            "itemPrefab", [](const View& v) { return v.itemPrefab.Get(); },
            [](View& v, engine::Node* n) { v.itemPrefab = n; })
        .Property(
            "scrollMask", [](const View& v) { return v.scrollMask.Get(); },
            [](View& v, engine::Mask* m) { v.scrollMask = m; })
        .Property("fixedLineCount", &View::fixedLineCount)
        .Property("isAutoResize", &View::isAutoResize)
        .Property("itemScale", &View::itemScale)
        .Property("spacing", &View::spacing)
        .Property(
            "padding", [](const View& v) { return PaddingOf(v.padding); },
            [](View& v, std::vector<int> p) { v.padding = PaddingFrom(p); })
        .Property("frameLoadEnabled", &View::frameLoadEnabled)
        .Property("loadCountPerFrame", &View::loadCountPerFrame)
        .Property("isMagnetic", &View::isMagnetic)
        .Property("isMagneticClamp", &View::isMagneticClamp)
        .Property("magneticGroupCount", &View::magneticGroupCount)
        .Property("SnapTime", &View::SnapTime)
        .Property("SnapVelocity", &View::SnapVelocity)
        .Property("TotalPages", &View::TotalPages, &View::SetTotalPages)
        .Property("CurPage", &View::CurPage, &View::SetCurPage)
        .Method("SetAmount", [](View& v, int amount,
                                std::optional<bool> stay) { v.SetAmount(amount, stay.value_or(false)); })
        .Method("SetDataSource",
                [](View& v, binding::LuaTable data, std::optional<bool> stay) {
                    // Stays null when the script passes nil, and the view then receives a null
                    // source instead of an empty table.
                    std::shared_ptr<const ScriptTable> table;
                    if (data) table = std::make_shared<LuaScriptTable>(std::move(data));
                    v.SetDataSource(std::move(table), stay.value_or(false));
                })
        .Method("SetRefreshAction",
                [](View& v, binding::LuaFunction fn) {
                    auto held = Held(std::move(fn));
                    // Clears with a real nullptr, because a lambda holding a null pointer would
                    // test as set and crash when called.
                    if (!held) return v.SetRefreshAction(nullptr);
                    // The script gets the item node, its data turned back into the script's own
                    // value, and the two integers in the order the view supplies them.
                    v.SetRefreshAction([held](engine::Node* item, const ScriptValuePtr& data, int t, int i) {
                        held->Call(item, FromScriptValue(data), t, i);
                    });
                })
        .Method("SetPageChangeAction",
                [](View& v, binding::LuaFunction fn) {
                    auto held = Held(std::move(fn));
                    if (!held) return v.SetPageChangeAction(nullptr);
                    // The page number is passed on unchanged.
                    v.SetPageChangeAction([held](int page) { held->Call(page); });
                })
        .Method("ScrollToItem", &View::ScrollToItem)
        .Method("ReloadBySizeChange",
                [](View& v, std::optional<bool> reload) { v.ReloadBySizeChange(reload.value_or(false)); })
        .Method("SetScrollEnable", &View::SetScrollEnable)
        .Method("Preview", &View::Preview)
        .Method("ClearItems", &View::ClearItems)
        .Method("SetActive", [](View&, engine::Node* obj, bool active) { View::SetActive(obj, active); });

    // ListView names View as its base, so scripts reach the members bound above through it as
    // well.
    binding::ClassBinder<ListView>(env, "QV.UIFramework.ListView")
        .Base<View>()
        .Method("BindAction", [](ListView& v, binding::LuaFunction size, binding::LuaFunction refresh) {
            // Both functions are taken in one call and each is tested alone, so either may be nil
            // without affecting the wrapping of the other.
            auto heldSize = Held(std::move(size));
            auto heldRefresh = Held(std::move(refresh));
            // These start empty and stay so for a nil function, which is how BindAction learns
            // that it is absent.
            ListView::GetItemSizeAction sizeAction;
            ListView::RefreshItemAction refreshAction;
            if (heldSize)
                sizeAction = [heldSize](engine::Node* temp, const ScriptValuePtr& data, int index, float wh) {
                    // The one callback here whose result is used: the script must return a number,
                    // which goes back to the list view as the item's size.
                    return heldSize->Call<float>(temp, FromScriptValue(data), index, wh);
                };
            if (heldRefresh)
                refreshAction = [heldRefresh](engine::Node* item, const ScriptValuePtr& data, int t, int i,
                                              float wh) {
                    // Takes the same arguments as the refresh action of the base view, with a
                    // float added at the end.
                    heldRefresh->Call(item, FromScriptValue(data), t, i, wh);
                };
            // Hands over both actions together, so a script that wants to change one has to pass
            // the other again.
            v.BindAction(std::move(sizeAction), std::move(refreshAction));
        });
}

}  // namespace QV::UIFramework
