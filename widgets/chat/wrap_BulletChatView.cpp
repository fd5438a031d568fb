// How scripts see the bullet chat view (QV.UIFramework) and the spinner (QV.WChat.Support): settings as
// fields, callbacks as fields taking script functions (nil clears one; reading one tells whether it is set),
// and the operations. Callbacks get 1-based indices.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "widgets/chat/BulletChatView.h"
#include "widgets/chat/KbrRotate.h"

namespace QV::UIFramework {

namespace {

// R and Args are deduced from the slot, so this one helper serves callbacks of any signature; a
// setter only has to name the field it fills.
template <typename R, typename... Args>
void SetScriptCallback(std::function<R(Args...)>& slot, binding::LuaFunction fn) {
    // An empty script function must leave the slot itself empty. If it were wrapped like the
    // others, the std::function would hold a lambda, the property would read as set, and code
    // testing the slot would go on to call a function that is not there.
    if (!fn) {
        slot = nullptr;
        return;
    }
    // A std::function may be copied, and its copies share this one holder, so the script function
    // is let go when the last copy is gone. A copy taken before a call therefore still works after
    // the slot has been replaced or cleared.
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    // The arguments arrive with the types of the slot's signature and go on to the script as they
    // are; Call<R> turns the script's result into the type that the slot promises.
    slot = [held](Args... args) -> R { return held->Call<R>(args...); };
}

}  // namespace

// Registers both classes in the given environment. The accessors are lambdas that convert between
// the view's fields and what a script can hold: references become plain node pointers, and
// callback slots become a truth value on reading and a function on writing.
void WrapBulletChatView(binding::LuaEnv& env) {
    using View = BulletChatView;
    // Properties given only a getter, the two cell sizes and ChannelCount, cannot be assigned.
    // m_CellGameObject goes through dynamic_cast, so it reads as null when the object it holds is
    // not a Node. A callback reads as true or false, so a script that wants to put an earlier
    // callback back must keep the function itself.
    binding::ClassBinder<View>(env, "QV.UIFramework.BulletChatView")
        .Base<engine::Component>()
        .Property(
            "m_LineSpacing", [](const View& v) { return v.m_LineSpacing; },
            [](View& v, float f) { v.m_LineSpacing = f; })
        .Property(
            "m_BaseCellSpeed", [](const View& v) { return v.m_BaseCellSpeed; },
            [](View& v, float f) { v.m_BaseCellSpeed = f; })
        .Property(
            "m_SpeedRandomRange", [](const View& v) { return v.m_SpeedRandomRange; },
            [](View& v, float f) { v.m_SpeedRandomRange = f; })
        .Property(
            "m_BaseCellSpacing", [](const View& v) { return v.m_BaseCellSpacing; },
            [](View& v, float f) { v.m_BaseCellSpacing = f; })
        .Property(
            "m_CellParentTrans", [](const View& v) { return v.m_CellParentTrans.Get(); },
            [](View& v, engine::Node* n) { v.m_CellParentTrans = n; })
        .Property(
            "m_CellGameObject",
            [](const View& v) { return dynamic_cast<engine::Node*>(v.m_CellGameObject.Get()); },
            [](View& v, engine::Node* n) { v.m_CellGameObject = n; })
        .Property("m_CellObjectWidth", [](const View& v) { return v.CellObjectWidth(); })
        .Property("m_CellObjectHeight", [](const View& v) { return v.CellObjectHeight(); })
        .Property("ChannelCount", [](const View& v) { return static_cast<int>(v.ChannelList().size()); })
        .Property(
            "m_RemoveItemCallBack", [](const View& v) { return static_cast<bool>(v.m_RemoveItemCallBack); },
            [](View& v, binding::LuaFunction fn) {
                // Assigning over a callback that is already set drops the old wrapper, and with it
                // the slot's hold on the earlier script function; callbacks do not add up.
                SetScriptCallback(v.m_RemoveItemCallBack, std::move(fn));
            })
        .Property(
            "m_RefreshItemCallBack", [](const View& v) { return static_cast<bool>(v.m_RefreshItemCallBack); },
            [](View& v, binding::LuaFunction fn) {
                SetScriptCallback(v.m_RefreshItemCallBack, std::move(fn));
            })
        .Property(
            "m_OnItemPauseCallBack", [](const View& v) { return static_cast<bool>(v.m_OnItemPauseCallBack); },
            [](View& v, binding::LuaFunction fn) {
                SetScriptCallback(v.m_OnItemPauseCallBack, std::move(fn));
            })
        .Property(
            "m_OnItemResumeCallBack",
            [](const View& v) { return static_cast<bool>(v.m_OnItemResumeCallBack); },
            [](View& v, binding::LuaFunction fn) {
                SetScriptCallback(v.m_OnItemResumeCallBack, std::move(fn));
            })
        .Property(
            "m_GetItemAdaptingSize", [](const View& v) { return static_cast<bool>(v.m_GetItemAdaptingSize); },
            [](View& v, binding::LuaFunction fn) {
                // Set and cleared like the notifications above; the result type comes from the
                // slot's own signature, so nothing here has to change if that signature does.
                SetScriptCallback(v.m_GetItemAdaptingSize, std::move(fn));
            })
        .Method("Init", [](View& v) { v.Init(); })
        .Method("ShowList", [](View& v, int num) { v.ShowList(num); })
        .Method("Clear", [](View& v) { v.Clear(); })
        .Method("Resume", [](View& v) { v.Resume(); })
        .Method("DisposeAll", [](View& v) { v.DisposeAll(); });

    // The spinner is registered along with the view, so an environment that needs KbrRotate gets
    // it through this same call. Its script name follows its own namespace, not the one this
    // function is in.
    binding::ClassBinder<WChat::Support::KbrRotate>(env, "QV.WChat.Support.KbrRotate")
        .Base<engine::Component>()
        .Property(
            "Speed", [](const WChat::Support::KbrRotate& r) { return r.Speed; },
            [](WChat::Support::KbrRotate& r, float f) { r.Speed = f; });
}

}  // namespace QV::UIFramework
