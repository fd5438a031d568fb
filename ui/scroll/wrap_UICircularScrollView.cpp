// How scripts see the circular scroll views and UIUtils: the settings as fields, the callbacks as fields
// taking script functions (nil clears one; reading one tells whether it is set), the release events as fields
// whose assigned function is their script listener, and the operations. Indices follow the view: callbacks
// get 1-based ones.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "ui/scroll/ExpandTipsCircularScrollView.h"
#include "ui/scroll/FlipPageCircularScrollView.h"
#include "ui/scroll/GroupExpandCircularScrollView.h"
#include "ui/scroll/UICircularScrollView.h"
#include "ui/scroll/UIUtils.h"

namespace QV::UIFramework {

namespace {

using View = UICircularScrollView;

// A script function as the callback slot's C++ function; nil clears the slot. Templates cross as nodes.
template <typename R, typename... Args>
void Assign(std::function<R(Args...)>& slot, binding::LuaFunction fn) {
    // An empty script function must leave an empty slot, not a wrapper around nothing: the field
    // getters report whether a callback is set by converting the slot to bool, and a wrapper would
    // read as set and then call a function that is not there.
    if (!fn) {
        slot = nullptr;
        return;
    }
    // std::function demands a copyable target, and a shared_ptr capture gives it one whatever
    // LuaFunction itself allows. Copies of the slot then share one script function, which is held
    // until the last copy is cleared or destroyed.
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    // The slot's return type picks the wrapper at compile time. A slot returning engine::Object*
    // asks the script for an engine::Node* and hands it on through the implicit upcast; a void
    // slot drops whatever the script returns; any other slot, such as one returning a number, has
    // the result read as exactly that type. The arguments go to the script in the slot's own
    // order.
    if constexpr (std::is_same_v<R, engine::Object*>)
        slot = [held](Args... args) -> R { return held->Call<engine::Node*>(args...); };
    else if constexpr (std::is_void_v<R>)
        slot = [held](Args... args) { held->Call(args...); };
    else
        slot = [held](Args... args) { return held->Call<R>(args...); };
}

// Makes fn the one script listener of the event. id is both input and output: on entry it names
// the listener set earlier, on return the new one, and a negative value means none. With id 4 and
// a new function, listener 4 is removed, id passes through -1 and ends as what AddListener
// returned; with nil it stays at -1.
void SetReleaseListener(engine::UIEvent<>& event, int& id, binding::LuaFunction fn) {
    // An event can hold several listeners, so the earlier one has to go first. Without this a
    // second assignment would add to the first, and both script functions would run on one
    // release.
    if (id >= 0) event.RemoveListener(id);
    // Reset before the nil test below, so that clearing the field also forgets the old id.
    // Otherwise the getter would still report a listener, and the next assignment would remove an
    // id that is already gone.
    id = -1;
    if (!fn) return;
    // Shared for the same reason as in Assign: the listener can be copied while the script
    // function stays one object, kept for as long as the event holds the listener.
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    id = event.AddListener([held] { held->Call(); });
}

}  // namespace

// Registers UIUtils, the common view and its three specialised views in the given environment. The
// specialised ones name the common view as their base and bind just what they add or take with
// different arguments, so a setting shared by all views belongs in the View binder. The two
// release fields need state between assignments, which the map of listener ids below provides.
void WrapUICircularScrollView(binding::LuaEnv& env) {
    // Scripts get the node form of SetActive alone, as the lambda settles which overload is meant.
    // outRangePos has a getter and no setter, so it is read as a constant.
    binding::ClassBinder<UIUtils>(env, "QV.UIFramework.UIUtils")
        .StaticProperty("outRangePos", [] { return UIUtils::outRangePos; })
        .StaticFunction("SetActive",
                        [](engine::Node* obj, bool isActive) { UIUtils::SetActive(obj, isActive); });

    // Listener ids of the release events, per view (kept here: the view knows nothing of scripts).
    auto releaseIds = std::make_shared<std::unordered_map<int64_t, std::pair<int, int>>>();

    // Operations with overloads or default arguments go through lambdas, since a member pointer
    // fixes one full signature and loses the defaults. Optional parameters let a script leave out
    // the last argument: ShowList then passes false for jump, while SetToPageIndex keeps the
    // difference between a missing teleport and an explicit false, because the two forms behave
    // differently. AddItems takes a total, whereas InsertItems takes a position and a count.
    binding::ClassBinder<View>(env, "QV.UIFramework.UICircularScrollView")
        .Base<engine::Component>()
        .Property(
            "m_Direction", [](const View& v) { return static_cast<int>(v.m_Direction); },
            [](View& v, int d) {
                // Whatever number arrives, the field ends up with one of the two named directions:
                // 0 gives Horizontal, and 1, 2 or -1 all give Vertical. A plain cast would let
                // values through that the enum does not name.
                v.m_Direction = d == 0 ? View::e_Direction::Horizontal : View::e_Direction::Vertical;
            })
        .Property(
            "m_CanAutoScroll", [](const View& v) { return v.m_CanAutoScroll; },
            [](View& v, bool b) { v.m_CanAutoScroll = b; })
        .Property(
            "m_AutoScrollSpeed", [](const View& v) { return v.m_AutoScrollSpeed; },
            [](View& v, float f) { v.m_AutoScrollSpeed = f; })
        .Property(
            "m_Row", [](const View& v) { return v.m_Row; }, [](View& v, int r) { v.m_Row = r; })
        .Property(
            "m_SpacingX", [](const View& v) { return v.m_SpacingX; },
            [](View& v, float f) { v.m_SpacingX = f; })
        .Property(
            "m_SpacingY", [](const View& v) { return v.m_SpacingY; },
            [](View& v, float f) { v.m_SpacingY = f; })
        .Property(
            "m_AdaptingSize", [](const View& v) { return v.m_AdaptingSize; },
            [](View& v, bool b) { v.m_AdaptingSize = b; })
        .Property(
            "m_Inverse", [](const View& v) { return v.m_Inverse; }, [](View& v, bool b) { v.m_Inverse = b; })
        .Property(
            "m_ShowTipOffset", [](const View& v) { return v.m_ShowTipOffset; },
            [](View& v, float f) { v.m_ShowTipOffset = f; })
        .Property(
            "m_CellGameObject",
            [](const View& v) { return dynamic_cast<engine::Node*>(v.m_CellGameObject.Get()); },
            [](View& v, engine::Object* o) {
                // A component stands for its object, so scripts can hand over a page child's component.
                if (auto* c = dynamic_cast<engine::Component*>(o)) o = c->GetNode();
                // At this point a component has been replaced by its node; a null stays null and
                // clears the template. An object that is neither node nor component is stored as
                // it is, but the getter's cast to a node then reads it as null.
                v.m_CellGameObject = o;
            })
        .Property(
            "m_PaddingLeft", [](const View& v) { return v.m_PaddingLeft; },
            [](View& v, float f) { v.m_PaddingLeft = f; })
        .Property(
            "m_PaddingRight", [](const View& v) { return v.m_PaddingRight; },
            [](View& v, float f) { v.m_PaddingRight = f; })
        .Property(
            "m_PaddingTop", [](const View& v) { return v.m_PaddingTop; },
            [](View& v, float f) { v.m_PaddingTop = f; })
        .Property(
            "m_PaddingBottom", [](const View& v) { return v.m_PaddingBottom; },
            [](View& v, float f) { v.m_PaddingBottom = f; })
        .Property(
            "m_CanDragInView", [](const View& v) { return v.m_CanDragInView; },
            [](View& v, bool b) { v.m_CanDragInView = b; })
        .Property(
            "m_ExpandTips", [](const View& v) { return v.m_ExpandTips.Get(); },
            [](View& v, engine::Node* n) { v.m_ExpandTips = n; })
        .Property(
            "m_RefreshItemCallBack", [](const View& v) { return static_cast<bool>(v.m_RefreshItemCallBack); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_RefreshItemCallBack, std::move(fn)); })
        .Property(
            "m_RemoveItemCallBack", [](const View& v) { return static_cast<bool>(v.m_RemoveItemCallBack); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_RemoveItemCallBack, std::move(fn)); })
        .Property(
            "m_FuncGetPrefabTemplate",
            [](const View& v) { return static_cast<bool>(v.m_FuncGetPrefabTemplate); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_FuncGetPrefabTemplate, std::move(fn)); })
        .Property(
            "m_GetItemAdaptingSize", [](const View& v) { return static_cast<bool>(v.m_GetItemAdaptingSize); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_GetItemAdaptingSize, std::move(fn)); })
        .Property(
            "m_ShowTopTipCallBack", [](const View& v) { return static_cast<bool>(v.m_ShowTopTipCallBack); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_ShowTopTipCallBack, std::move(fn)); })
        .Property(
            "m_ShowBottomTipCallBack",
            [](const View& v) { return static_cast<bool>(v.m_ShowBottomTipCallBack); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_ShowBottomTipCallBack, std::move(fn)); })
        .Property(
            "m_FuncOnButtonClickCallBack",
            [](const View& v) { return static_cast<bool>(v.m_FuncOnButtonClickCallBack); },
            [](View& v, binding::LuaFunction fn) { Assign(v.m_FuncOnButtonClickCallBack, std::move(fn)); })
        .Property(
            "OnReleaseTopCallback",
            [releaseIds](const View& v) {
                // A lookup with find, since operator[] would create an entry of two zeros, and
                // zero counts as a registered id. The map is held by shared_ptr in all four
                // accessors of the release fields, so it outlives this function and both fields of
                // a view work on the same pair.
                const auto found = releaseIds->find(v.InstanceId());
                // A view without an entry and a view whose listener was cleared to -1 both read as
                // not set. The pair's first number belongs to the top event, the second to the
                // down event.
                return found != releaseIds->end() && found->second.first >= 0;
            },
            [releaseIds](View& v, binding::LuaFunction fn) {
                // try_emplace adds the pair (-1, -1) for a view not seen before and leaves an
                // existing pair alone, so a listener already registered for the other event keeps
                // its id. The start value has to be negative, because SetReleaseListener would
                // take 0 for a listener to remove. ids is a reference into the map, not a copy.
                auto& ids = releaseIds->try_emplace(v.InstanceId(), -1, -1).first->second;
                // ids.first goes in by reference, so the new id lands in the map. For a new view
                // the pair goes from (-1, -1) to, say, (7, -1), and back to (-1, -1) when nil is
                // assigned.
                SetReleaseListener(v.OnReleaseTopCallback, ids.first, std::move(fn));
            })
        .Property(
            "OnReleaseDownCallback",
            [releaseIds](const View& v) {
                // Keyed by the instance id, as for the top event, so views do not see each other's
                // listeners.
                const auto found = releaseIds->find(v.InstanceId());
                return found != releaseIds->end() && found->second.second >= 0;
            },
            [releaseIds](View& v, binding::LuaFunction fn) {
                // Whichever of the two release fields is assigned first creates the pair; the
                // other one then finds it here and changes its own half.
                auto& ids = releaseIds->try_emplace(v.InstanceId(), -1, -1).first->second;
                // Uses the second half. Mixing up the halves would remove a listener from one
                // event by an id that the other event gave out.
                SetReleaseListener(v.OnReleaseDownCallback, ids.second, std::move(fn));
            })
        .Property("MinIndex", &View::MinIndex)
        .Property("MaxIndex", &View::MaxIndex)
        .Method("Init", [](View& v) { v.Init(); })
        .Method("ResetInit", &View::ResetInit)
        .Method("ShowList",
                [](View& v, int num, std::optional<bool> jump) { v.ShowList(num, jump.value_or(false)); })
        .Method("Clear", [](View& v) { v.Clear(); })
        .Method("GetCellOriPos", [](View& v, int i) { return v.GetCellOriPos(i); })
        .Method("AddItems", [](View& v, int total) { v.AddItems(total); })
        .Method("InsertItems", [](View& v, int posIdx, int count) { v.InsertItems(posIdx, count); })
        .Method("OneCellSizeChanged", &View::OneCellSizeChanged)
        .Method("IsShowingLastItem", &View::IsShowingLastItem)
        .Method("RefreshSingleItem", &View::RefreshSingleItem)
        .Method("Jump2SpecificItem", &View::Jump2SpecificItem)
        .Method("Jump2Start", &View::Jump2Start)
        .Method("Jump2End", &View::Jump2End)
        .Method("SetToPageIndex", [](View& v, int index, std::optional<bool> teleport) {
            // As in the view, only the two-argument form turns a page.
            if (teleport)
                v.SetToPageIndex(index, *teleport);
            else
                v.SetToPageIndex(index);
        });

    using Tips = ExpandTipsCircularScrollView;
    // m_FuncOnClickCallBack is bound here and again for the two views below, each time on the
    // class's own field; the common view offers m_FuncOnButtonClickCallBack instead.
    binding::ClassBinder<Tips>(env, "QV.UIFramework.ExpandTipsCircularScrollView")
        .Base<View>()
        .Property(
            "m_TipsSpacing", [](const Tips& v) { return v.m_TipsSpacing; },
            [](Tips& v, float f) { v.m_TipsSpacing = f; })
        .Property(
            "m_FuncOnClickCallBack", [](const Tips& v) { return static_cast<bool>(v.m_FuncOnClickCallBack); },
            [](Tips& v, binding::LuaFunction fn) { Assign(v.m_FuncOnClickCallBack, std::move(fn)); })
        .Property(
            "m_FuncTipPrefabTemplate",
            [](const Tips& v) { return static_cast<bool>(v.m_FuncTipPrefabTemplate); },
            [](Tips& v, binding::LuaFunction fn) { Assign(v.m_FuncTipPrefabTemplate, std::move(fn)); })
        .Method("ShowCellTip", [](Tips& v, int index, std::optional<bool> canShrink) {
            // A missing canShrink counts as true, unlike the jump flag of ShowList, which counts
            // as false. A script that must not let the tip shrink has to pass false.
            v.ShowCellTip(index, canShrink.value_or(true));
        });

    using Flip = FlipPageCircularScrollView;
    // The alignment number is clamped to 0 to 2 before the cast, so 5 becomes 2 and -3 becomes 0,
    // and no value outside that range reaches the enum. The two navigation prefabs are stored in a
    // wider type than a node, hence the cast on reading; unlike m_CellGameObject, their setters
    // take nodes only.
    binding::ClassBinder<Flip>(env, "QV.UIFramework.FlipPageCircularScrollView")
        .Base<View>()
        .Property(
            "m_OnePageCount", [](const Flip& v) { return v.m_OnePageCount; },
            [](Flip& v, int n) { v.m_OnePageCount = n; })
        .Property(
            "m_SlideSpeed", [](const Flip& v) { return v.m_SlideSpeed; },
            [](Flip& v, float f) { v.m_SlideSpeed = f; })
        .Property(
            "m_Teleport", [](const Flip& v) { return v.m_Teleport; },
            [](Flip& v, bool b) { v.m_Teleport = b; })
        .Property(
            "m_IsMaxRange", [](const Flip& v) { return v.m_IsMaxRange; },
            [](Flip& v, bool b) { v.m_IsMaxRange = b; })
        .Property(
            "m_CanDragScrollView", [](const Flip& v) { return v.m_CanDragScrollView; },
            [](Flip& v, bool b) { v.m_CanDragScrollView = b; })
        .Property(
            "m_IsOpenNavIcon", [](const Flip& v) { return v.m_IsOpenNavIcon; },
            [](Flip& v, bool b) { v.m_IsOpenNavIcon = b; })
        .Property(
            "m_NavNormalPrefab",
            [](const Flip& v) { return dynamic_cast<engine::Node*>(v.m_NavNormalPrefab.Get()); },
            [](Flip& v, engine::Node* n) { v.m_NavNormalPrefab = n; })
        .Property(
            "m_NavSelectedPrefab",
            [](const Flip& v) { return dynamic_cast<engine::Node*>(v.m_NavSelectedPrefab.Get()); },
            [](Flip& v, engine::Node* n) { v.m_NavSelectedPrefab = n; })
        .Property(
            "m_NavSpacing", [](const Flip& v) { return v.m_NavSpacing; },
            [](Flip& v, float f) { v.m_NavSpacing = f; })
        .Property(
            "m_ObjNavigationParent", [](const Flip& v) { return v.m_ObjNavigationParent.Get(); },
            [](Flip& v, engine::Node* n) { v.m_ObjNavigationParent = n; })
        .Property(
            "m_CurNavAlignment", [](const Flip& v) { return static_cast<int>(v.m_CurNavAlignment); },
            [](Flip& v, int a) { v.m_CurNavAlignment = static_cast<NavAlignment>(std::clamp(a, 0, 2)); })
        .Property(
            "m_FuncPageMoveEndCallBack",
            [](const Flip& v) { return static_cast<bool>(v.m_FuncPageMoveEndCallBack); },
            [](Flip& v, binding::LuaFunction fn) { Assign(v.m_FuncPageMoveEndCallBack, std::move(fn)); })
        .Property(
            "m_FuncOnClickCallBack", [](const Flip& v) { return static_cast<bool>(v.m_FuncOnClickCallBack); },
            [](Flip& v, binding::LuaFunction fn) { Assign(v.m_FuncOnClickCallBack, std::move(fn)); })
        .Method("ResetNavPosForEditor", &Flip::ResetNavPosForEditor);

    using Group = GroupExpandCircularScrollView;
    // Init, ShowList, Clear, RefreshSingleItem and Jump2SpecificItem are bound again under the
    // names the common view uses, through Group& so that C++ picks this class's versions. ShowList
    // takes a list of numbers here instead of a single count, and the item operations take a group
    // before the index. A change to the common view's binding of these names therefore has to be
    // considered here too.
    binding::ClassBinder<Group>(env, "QV.UIFramework.GroupExpandCircularScrollView")
        .Base<View>()
        .Property(
            "m_ExpandButton",
            [](const Group& v) { return dynamic_cast<engine::Node*>(v.m_ExpandButton.Get()); },
            [](Group& v, engine::Node* n) { v.m_ExpandButton = n; })
        .Property(
            "m_IsExpand", [](const Group& v) { return v.m_IsExpand; },
            [](Group& v, bool b) { v.m_IsExpand = b; })
        .Property(
            "m_HasExpandTip", [](const Group& v) { return v.m_HasExpandTip; },
            [](Group& v, bool b) { v.m_HasExpandTip = b; })
        .Property(
            "m_TipsSpacing", [](const Group& v) { return v.m_TipsSpacing; },
            [](Group& v, float f) { v.m_TipsSpacing = f; })
        .Property(
            "m_FuncCallBackFunc", [](const Group& v) { return static_cast<bool>(v.m_FuncCallBackFunc); },
            [](Group& v, binding::LuaFunction fn) { Assign(v.m_FuncCallBackFunc, std::move(fn)); })
        .Property(
            "m_FuncGetCellPrefabTemplate",
            [](const Group& v) { return static_cast<bool>(v.m_FuncGetCellPrefabTemplate); },
            [](Group& v, binding::LuaFunction fn) { Assign(v.m_FuncGetCellPrefabTemplate, std::move(fn)); })
        .Property(
            "m_FuncOnClickCallBack",
            [](const Group& v) { return static_cast<bool>(v.m_FuncOnClickCallBack); },
            [](Group& v, binding::LuaFunction fn) { Assign(v.m_FuncOnClickCallBack, std::move(fn)); })
        .Property(
            "m_FuncTipPrefabTemplate",
            [](const Group& v) { return static_cast<bool>(v.m_FuncTipPrefabTemplate); },
            [](Group& v, binding::LuaFunction fn) { Assign(v.m_FuncTipPrefabTemplate, std::move(fn)); })
        .Method("Init", [](Group& v) { v.Init(); })
        .Method("ShowList", [](Group& v, std::vector<int> numArray) { v.ShowList(numArray); })
        .Method("Clear", [](Group& v) { v.Clear(); })
        .Method("RefreshSingleItem",
                [](Group& v, int group, int index) { v.RefreshSingleItem(group, index); })
        .Method("IsGroupExpand", &Group::IsGroupExpand)
        .Method("Jump2SpecificItem",
                [](Group& v, int group, int index) { v.Jump2SpecificItem(group, index); })
        .Method("ExpandGroup", &Group::ExpandGroup)
        .Method("ShrinkGroup", &Group::ShrinkGroup)
        .Method("OnButtonExpand",
                [](Group& v, int index, std::optional<bool> forInit) {
                    // A missing forInit counts as false, so a script calling with the index alone
                    // gets the ordinary button behaviour.
                    v.OnButtonExpand(index, forInit.value_or(false));
                })
        .Method("ShowCellTip", [](Group& v, int group, int cell, std::optional<bool> canShrink) {
            // The same default as in the expand-tips view, with the cell addressed by group and
            // cell.
            v.ShowCellTip(group, cell, canShrink.value_or(true));
        });
}

}  // namespace QV::UIFramework
