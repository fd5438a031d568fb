// How scripts see the drop-down list, its groups and items, and the layout-group element aid: settings as
// fields, callbacks through their setters taking script functions (nil clears), 0-based groups and items.
// SetDropDownListSizes takes a count or a list for the groups and a count or a list for the sizes.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "ui/list/LayoutGroupElementManageAid.h"
#include "ui/list/LoopDropDownExample.h"
#include "ui/list/LoopDropDownList.h"

namespace QV::UIFramework {

namespace {

// A number as itself, a table as its integers in order.
struct CountOrList {
    // Picks which of the other two fields callers read. It stays true for an empty value, which
    // therefore counts as 0.
    bool isCount = true;
    int count = 0;
    std::vector<int> list;
};

// An empty value returns the defaults, so it reads as the count 0 and not as an empty table. For
// the sizes of SetDropDownListSizes that matters: nil ends up as {0}, while an empty table ends up
// as an empty vector.
CountOrList Read(const binding::LuaValue& value) {
    CountOrList out;
    if (!value) return out;
    // The value is pushed on the stack of the state it belongs to, and the tests below look at the
    // top slot, index -1.
    lua_State* L = value.State()->L;
    value.Push(L);
    if (lua_istable(L, -1)) {
        out.isCount = false;
        out.list = binding::Stack<std::vector<int>>::Get(L, -1);
    } else {
        // luaL_checkinteger raises a Lua error for a value that can't be read as an integer, so a
        // wrong argument type ends the script's call here. The result is narrowed from lua_Integer
        // to int.
        out.count = static_cast<int>(luaL_checkinteger(L, -1));
    }
    // Takes off the slot that Push added. Both branches meet here, so repeated calls don't let the
    // stack grow.
    lua_pop(L, 1);
    return out;
}

}  // namespace

// Registers the classes in the given environment. The quoted names are what scripts look up,
// spelled as the C++ members are, GetContentWolrdBounds and useOptmize included, so changing one
// breaks every script that uses it.
void WrapLoopDropDownList(binding::LuaEnv& env) {
    // Min and Max are bound as methods, so a script calls them, while center and size are read
    // like fields.
    binding::ClassBinder<DropDownBounds>(env, "QV.UIFramework.DropDownBounds")
        .Property("center", &DropDownBounds::center)
        .Property("size", &DropDownBounds::size)
        .Method("Min", &DropDownBounds::Min)
        .Method("Max", &DropDownBounds::Max);

    // Assigning Active from a script runs SetActive. The callback property is lopsided: reading it
    // gives a boolean that tells whether one is set, not the function, while writing it takes a
    // function.
    binding::ClassBinder<LoopDropDownItem>(env, "QV.UIFramework.LoopDropDownItem")
        .Base<engine::Component>()
        .Property("Group", &LoopDropDownItem::Group)
        .Property("Index", &LoopDropDownItem::Index)
        .Property("Active", &LoopDropDownItem::Active, &LoopDropDownItem::SetActive)
        .Property(
            "callback", [](const LoopDropDownItem& i) { return static_cast<bool>(i.callback); },
            [](LoopDropDownItem& i, binding::LuaFunction fn) {
                // An empty function must become an empty std::function. Wrapped in the lambda
                // below it would make the getter answer true and fail only when the item is
                // invoked.
                if (!fn) {
                    i.callback = nullptr;
                    return;
                }
                // std::function may copy its target, so the lambda holds a shared_ptr: its copies
                // share one script function, which is let go when the last copy is replaced or
                // destroyed.
                auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                i.callback = [held](int group, int index) { held->Call(group, index); };
            })
        .Method("Invoke", &LoopDropDownItem::Invoke)
        .Method("OnRecycle", &LoopDropDownItem::OnRecycle)
        .Method("OnPosition", &LoopDropDownItem::OnPosition);

    using Content = LoopDropDownContent;
    // The two node fields are handles, hence the lambdas: Get hands the script the node itself,
    // and assignment stores a node in the handle. ItemCount is bound through a pair of methods, so
    // assigning it runs SetItemCount.
    binding::ClassBinder<Content>(env, "QV.UIFramework.LoopDropDownContent")
        .Base<engine::Component>()
        .Property(
            "head", [](const Content& c) { return c.head.Get(); },
            [](Content& c, engine::Node* n) { c.head = n; })
        .Property(
            "content", [](const Content& c) { return c.content.Get(); },
            [](Content& c, engine::Node* n) { c.content = n; })
        .Property("midAlias", &Content::midAlias)
        .Property("top", &Content::top)
        .Property("bottom", &Content::bottom)
        .Property("left", &Content::left)
        .Property("right", &Content::right)
        .Property("width", &Content::width)
        .Property("gapHor", &Content::gapHor)
        .Property("gapVer", &Content::gapVer)
        .Property("itemSize", &Content::itemSize)
        .Property("containItems", &Content::containItems)
        .Property("fold", &Content::fold)
        .Property("curHeight", &Content::curHeight)
        .Property("ItemCount", &Content::ItemCount, &Content::SetItemCount)
        .Property("CountPerLine", &Content::CountPerLine)
        .Method("GetItemWorldPos", &Content::GetItemWorldPos)
        .Method("GetWorldBounds", &Content::GetWorldBounds)
        .Method("GetContentWolrdBounds", &Content::GetContentWolrdBounds)
        .Method("InitContentPos", &Content::InitContentPos)
        .Method("GetTotalHeight", &Content::GetTotalHeight)
        .Method("SetFold", &Content::SetFold)
        .Method("GetFold", &Content::GetFold);

    using List = LoopDropDownList;
    // The prefabs and itemRoot follow the same handle pattern as the content's nodes. Methods with
    // optional or either-type arguments go through lambdas that settle the defaults before the C++
    // call, and the others are bound directly.
    binding::ClassBinder<List>(env, "QV.UIFramework.LoopDropDownList")
        .Base<engine::Component>()
        .Property(
            "lddContentPrefab", [](const List& l) { return l.lddContentPrefab.Get(); },
            [](List& l, engine::Node* n) { l.lddContentPrefab = n; })
        .Property(
            "lddItemPrefab", [](const List& l) { return l.lddItemPrefab.Get(); },
            [](List& l, engine::Node* n) { l.lddItemPrefab = n; })
        .Property(
            "itemRoot", [](const List& l) { return l.itemRoot.Get(); },
            [](List& l, engine::Node* n) { l.itemRoot = n; })
        .Property("top_padding", &List::top_padding)
        .Property("bottom_padding", &List::bottom_padding)
        .Property("left_padding", &List::left_padding)
        .Property("verticalGap", &List::verticalGap)
        .Property("itemThreshold", &List::itemThreshold)
        .Property("useOptmize", &List::useOptmize)
        .Property("headAnimName", &List::headAnimName)
        .Property("headAnimDelay", &List::headAnimDelay)
        .Property("firstElementAnimDelay", &List::firstElementAnimDelay)
        .Property("elementAnimName", &List::elementAnimName)
        .Property("elementAnimDelay", &List::elementAnimDelay)
        .Property("enteringThreshold", &List::enteringThreshold)
        .Method("Init", &List::Init)
        .Method("SetItemBindFunction",
                [](List& l, binding::LuaFunction fn) {
                    // Passing nullptr lets the list see that no function is set. A lambda around
                    // an empty script function would test as set.
                    if (!fn) return l.SetItemBindFunction(nullptr);
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // The script function receives the node, the group and the index, in that
                    // order, and what it returns is dropped.
                    l.SetItemBindFunction([held](engine::Node* o, int g, int i) { held->Call(o, g, i); });
                })
        .Method("SetGroupBindFunction",
                [](List& l, binding::LuaFunction fn) {
                    // Cleared on nil for the same reason as the item function.
                    if (!fn) return l.SetGroupBindFunction(nullptr);
                    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
                    // Only the node and the group are passed on, since a group callback has no
                    // item index.
                    l.SetGroupBindFunction([held](engine::Node* o, int g) { held->Call(o, g); });
                })
        .Method("SetContentNum", &List::SetContentNum)
        .Method("SetDropDownListSizes",
                [](List& l, binding::LuaValue groups, binding::LuaValue sizes, std::optional<bool> reset) {
                    // Both arguments are read before the list is touched, so a Lua error from
                    // either leaves the list as it was.
                    const CountOrList g = Read(groups), s = Read(sizes);
                    std::vector<int> indices = g.list;
                    // A count stands for the first groups: 3 gives {0, 1, 2}, and 0 or a negative
                    // number gives no groups. A table is used as it came, so {2, 5} names just
                    // those two groups, already 0-based.
                    if (g.isCount)
                        for (int i = 0; i < g.count; ++i) indices.push_back(i);
                    // A single size is passed as a vector of one, so a call with groups 3 and
                    // sizes 5 hands over {0, 1, 2} and {5}. How one size spreads over several
                    // groups is left to the list. An omitted reset means false.
                    l.SetDropDownListSizes(indices, s.isCount ? std::vector<int>{s.count} : s.list,
                                           reset.value_or(false));
                })
        .Method("SetDropDownListSizeMax",
                [](List& l, int idxLength, std::optional<bool> reset) {
                    // Leaving out the second argument in a script is the same as passing false.
                    l.SetDropDownListSizeMax(idxLength, reset.value_or(false));
                })
        .Method("Fold", &List::Fold)
        .Method("FoldAll", &List::FoldAll)
        .Method("ResetNextState", &List::ResetNextState)
        .Method("ResetScrollPos", &List::ResetScrollPos)
        .Method("Clear", &List::Clear)
        .Method("RefreshItem", &List::RefreshItem)
        .Method("RefreshAllItems", &List::RefreshAllItems)
        .Method("GetItemObject", &List::GetItemObject)
        .Method("GetItemUsing", &List::GetItemUsing);

    using Aid = LayoutGroupElementManageAid;
    // Prefab uses the handle pattern again. The methods are bound directly, so scripts pass their
    // arguments in the C++ order.
    binding::ClassBinder<Aid>(env, "QV.UIFramework.LayoutGroupElementManageAid")
        .Base<engine::Component>()
        .Property(
            "Prefab", [](const Aid& a) { return a.Prefab.Get(); },
            [](Aid& a, engine::Node* n) { a.Prefab = n; })
        .Method("OnInit", &Aid::OnInit)
        .Method("Add", &Aid::Add)
        .Method("AddFromPreloader", &Aid::AddFromPreloader)
        .Method("AddFromPreloaderByDisplayID", &Aid::AddFromPreloaderByDisplayID)
        .Method("Get", &Aid::Get)
        .Method("Remove", &Aid::Remove)
        .Method("Kill", &Aid::Kill)
        .Method("Clear", &Aid::Clear)
        .Method("Dispose", &Aid::Dispose);

    // The two counts are plain settings, and PressReset can be run from a script.
    binding::ClassBinder<LoopDropDownExample>(env, "QV.UIFramework.LoopDropDownExample")
        .Base<engine::Component>()
        .Property("groupCount", &LoopDropDownExample::groupCount)
        .Property("listCount", &LoopDropDownExample::listCount)
        .Method("PressReset", &LoopDropDownExample::PressReset);
}

}  // namespace QV::UIFramework
