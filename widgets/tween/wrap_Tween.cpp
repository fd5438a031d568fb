// How scripts see tweens: engine.Tween (the handle scripts pass to TweenUtility, with makers of the common
// tweens) and the tween components of QV.NR. Group indices count from 0, as the templates number them.
// Script callbacks run as they are; what they raise is the tween step's to log.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/anim/Tween.h"
#include "engine/core/Node.h"
#include "widgets/tween/TweenObject.h"
#include "widgets/tween/TweenUtility.h"

namespace QV::NR {

namespace {

using engine::Tween;
using engine::TweenCallback;
using engine::TweenEngine;

// Turns a script function into a std::function. A missing one gives an empty std::function rather
// than a wrapper around nothing, so tests such as "if (fn)" further on still see that there is no
// callback.
std::function<void()> Callable(binding::LuaFunction fn) {
    if (!fn) return {};
    // Held through a shared pointer, so copies of the std::function share one script reference,
    // which is let go when the last copy is gone.
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    return [held] { held->Call(); };
}

// Shared body of LocalMove, Move and Scale: the caller passes the engine method as a member
// pointer, which works because the three have the same signature. Scripts get a null tween when
// there is no engine or no node, so they have to check the result before chaining calls on it.
std::shared_ptr<Tween> Made(std::shared_ptr<Tween> (TweenEngine::*make)(engine::Node*, glm::vec3, float),
                            engine::Node* node, glm::vec3 to, float duration) {
    TweenEngine* tweens = TweenEngine::Current();
    if (tweens == nullptr || node == nullptr) return nullptr;
    return (tweens->*make)(node, to, duration);
}

// The slot is a template argument, so each instantiation is a plain function whose address can be
// given to Method, with no slot number passed from the script.
template <TweenCallback Which>
void SetCallback(Tween& tween, binding::LuaFunction fn) {
    // Set without the mark that Rebuild passes to On, so the next TweenUtility Pause, Play, Kill
    // or Rebuild can wrap a completion, kill, pause or play callback set here.
    tween.On(Which, Callable(std::move(fn)));
}

// Empty tag types: ClassBinder needs a C++ type for each script name, and these names carry only
// constants or static functions.
struct TweenItemTypeValues {};
struct TweenWrapModeValues {};
struct TweenUtilityFunctions {};

// Binds what the item types have in common, once per concrete type. WrapTween then opens a second
// binder with the same type and name for the type's own fields, so the constructor is registered
// here and not there. Properties given one lambda can be read but not set: customDuration, for
// one, changes through SetCustomDurationy and ResetCustomDurationy.
template <typename Item>
void WrapTweenItemFields(binding::LuaEnv& env, const char* name) {
    binding::ClassBinder<Item>(env, name)
        .template Constructor<>()
        .Property(
            "Duration", [](const Item& i) { return i.Duration; }, [](Item& i, float v) { i.Duration = v; })
        .Property(
            "StartDelay", [](const Item& i) { return i.StartDelay; },
            [](Item& i, float v) { i.StartDelay = v; })
        .Property(
            "AnimationCurve", [](const Item& i) { return i.AnimationCurve; },
            [](Item& i, engine::AnimationCurve v) { i.AnimationCurve = std::move(v); })
        .Property("Type", [](const Item& i) { return static_cast<int>(i.Type); })
        .Property(
            "transform", [](const Item& i) { return i.transform; },
            [](Item& i, engine::Node* v) { i.transform = v; })
        .Property(
            "WrapMode", [](const Item& i) { return static_cast<int>(i.WrapMode); },
            [](Item& i, int v) { i.WrapMode = static_cast<TweenWrapMode>(v); })
        .Property("customDuration", [](const Item& i) { return i.customDuration; })
        .Property("m_Twenner", [](const Item& i) { return i.m_Twenner; })
        .Property("TweenTime", [](const Item& i) { return i.TweenTime(); })
        .Method("Reset", [](Item& i) { i.Reset(); })
        .Method("Dispose", [](Item& i) { i.Dispose(); })
        .Method("SetCustomDurationy", [](Item& i, float v) { i.SetCustomDurationy(v); })
        .Method("ResetCustomDurationy", [](Item& i) { i.ResetCustomDurationy(); })
        .Method("Play", [](Item& i, binding::LuaFunction done, std::optional<bool> unscaled,
                           std::optional<bool> reverse) {
            // Kept as a named copyable function because the callback below captures it by value.
            std::function<void()> fn = Callable(std::move(done));
            TweenItem::CompleteCallback cb;
            // The item's completion passes the item, which script callbacks do not receive, so
            // this adapter drops it. With no script function cb stays empty, and Play gets an
            // empty callback instead of an adapter that would call an empty function and throw.
            if (fn) cb = [fn](TweenItem&) { fn(); };
            i.Play(std::move(cb), unscaled.value_or(false), reverse.value_or(false));
        });
}

// Binds the tween handle and its makers. Optional arguments left out by a script fall back to
// false or 0 here, so Kill() from a script means kill without completing. SetEase treats every
// number but 0 as out-quad: 5 gives the same ease as 1.
void WrapEngineTween(binding::LuaEnv& env) {
    binding::ClassBinder<Tween>(env, "engine.Tween")
        .Property("IsActive", &Tween::IsActive)
        .Property("IsPlaying", &Tween::IsPlaying)
        .Property("IsComplete", &Tween::IsComplete)
        .Property("Elapsed", &Tween::Elapsed)
        .Property("Duration", &Tween::Duration)
        .Method("Pause", [](Tween& t) { t.Pause(); })
        .Method("Play", [](Tween& t) { t.Play(); })
        .Method("Restart", [](Tween& t) { t.Restart(); })
        .Method("Kill", [](Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
        .Method("SetDelay", [](Tween& t, float seconds) { t.SetDelay(seconds); })
        // 0 linear, 1 out-quad (the default).
        .Method(
            "SetEase",
            [](Tween& t, int ease) { t.SetEase(ease == 0 ? engine::Ease::Linear : engine::Ease::OutQuad); })
        .Method("SetEaseCurve", [](Tween& t, engine::AnimationCurve curve) { t.SetEase(std::move(curve)); })
        // loopType: 0 restart, 1 yoyo, 2 incremental.
        .Method("SetLoops",
                [](Tween& t, int loops, std::optional<int> type) {
                    // Clamped before the cast so that the enum gets 0, 1 or 2: a type of 7 becomes
                    // 2, -1 becomes 0, and a missing one counts as 0, restart.
                    t.SetLoops(loops, static_cast<engine::LoopType>(std::clamp(type.value_or(0), 0, 2)));
                })
        .Method("SetUpdate",
                [](Tween& t, bool fixed, std::optional<bool> ignoreTimeScale) {
                    // The script's flag chooses between two update types: true is Fixed, false is
                    // Normal. Time scale is respected unless the script asks otherwise.
                    t.SetUpdate(fixed ? engine::UpdateType::Fixed : engine::UpdateType::Normal,
                                ignoreTimeScale.value_or(false));
                })
        .Method("OnStart", &SetCallback<TweenCallback::Start>)
        .Method("OnUpdate", &SetCallback<TweenCallback::Update>)
        .Method("OnComplete", &SetCallback<TweenCallback::Complete>)
        .Method("OnKill", &SetCallback<TweenCallback::Kill>)
        .Method("OnPause", &SetCallback<TweenCallback::Pause>)
        .Method("OnPlay", &SetCallback<TweenCallback::Play>)
        .StaticFunction("LocalMove", [](engine::Node* n, glm::vec3 to,
                                        float d) { return Made(&TweenEngine::LocalMove, n, to, d); })
        .StaticFunction(
            "Move", [](engine::Node* n, glm::vec3 to, float d) { return Made(&TweenEngine::Move, n, to, d); })
        .StaticFunction("Scale", [](engine::Node* n, glm::vec3 to,
                                    float d) { return Made(&TweenEngine::Scale, n, to, d); })
        .StaticFunction("LocalRotate",
                        [](engine::Node* n, glm::vec3 to, float d,
                           std::optional<bool> beyond360) -> std::shared_ptr<Tween> {
                            TweenEngine* tweens = TweenEngine::Current();
                            // Repeats the checks of Made, which cannot be used here because
                            // LocalRotate takes a fourth argument, the rotate mode.
                            if (tweens == nullptr || n == nullptr) return nullptr;
                            // Without the flag the turn takes the Shortest mode; a script that
                            // wants Beyond360 has to pass true.
                            return tweens->LocalRotate(n, to, d,
                                                       beyond360.value_or(false)
                                                           ? engine::RotateMode::Beyond360
                                                           : engine::RotateMode::Shortest);
                        })
        .StaticFunction("KillTarget",
                        [](engine::Node* n, std::optional<bool> complete) {
                            TweenEngine* tweens = TweenEngine::Current();
                            // With no engine the answer is 0, so scripts get a number in either
                            // case.
                            return tweens != nullptr ? tweens->Kill(n, complete.value_or(false)) : 0;
                        })
        .StaticFunction("ActiveCount", [] {
            TweenEngine* tweens = TweenEngine::Current();
            // The engine's count is narrowed to int for scripts; no engine counts as no tweens.
            return tweens != nullptr ? static_cast<int>(tweens->ActiveCount()) : 0;
        });
}

}  // namespace

// Registers the script classes from the inside out: the tween handle, the number tables, the item
// types, then the group that holds items, the object that holds groups, and last the utility
// functions. The names given as strings are what scripts look up, so changing one breaks the
// scripts that use it.
void WrapTween(binding::LuaEnv& env) {
    WrapEngineTween(env);

    // The numbers are literals, not taken from the C++ enum, while an item's Type property returns
    // the enum's own value. If the enum's order changes, this table has to change with it, or
    // script comparisons pick the wrong kind.
    binding::ClassBinder<TweenItemTypeValues>(env, "QV.NR.TweenItemType")
        .StaticProperty("Position", [] { return 0; })
        .StaticProperty("Rotation", [] { return 1; })
        .StaticProperty("Scale", [] { return 2; })
        .StaticProperty("Path", [] { return 3; });
    // Literals again, and here they travel both ways: an item's WrapMode is read and written as a
    // number cast from and to TweenWrapMode, so these have to stay equal to the enum's values.
    binding::ClassBinder<TweenWrapModeValues>(env, "QV.NR.TweenWrapMode")
        .StaticProperty("Clamp", [] { return 0; })
        .StaticProperty("Loop", [] { return 1; })
        .StaticProperty("PingPong", [] { return 2; })
        .StaticProperty("Repeat", [] { return 3; });

    // Each item type is bound in two steps under one name: the common fields first, then the
    // fields of its own. A new item type needs both, with the same name string in each.
    WrapTweenItemFields<TweenPosition>(env, "QV.NR.TweenPosition");
    binding::ClassBinder<TweenPosition>(env, "QV.NR.TweenPosition")
        .Property("From", &TweenPosition::From)
        .Property("To", &TweenPosition::To)
        .Property("FromCurPos", &TweenPosition::FromCurPos)
        .Property("isRectTransform", &TweenPosition::isRectTransform);
    // IsBeyond360 is a field of the item and separate from the beyond360 argument of
    // engine.Tween.LocalRotate.
    WrapTweenItemFields<TweenRotate>(env, "QV.NR.TweenRotate");
    binding::ClassBinder<TweenRotate>(env, "QV.NR.TweenRotate")
        .Property("From", &TweenRotate::From)
        .Property("To", &TweenRotate::To)
        .Property("IsBeyond360", &TweenRotate::IsBeyond360);
    WrapTweenItemFields<TweenScale>(env, "QV.NR.TweenScale");
    binding::ClassBinder<TweenScale>(env, "QV.NR.TweenScale")
        .Property("From", &TweenScale::From)
        .Property("To", &TweenScale::To);
    WrapTweenItemFields<TweenEffect>(env, "QV.NR.TweenEffect");
    // From and To go through lambdas here, unlike in the other items: reading returns a copy, and
    // writing takes a vec3. Changing a component of the value read leaves the item as it was until
    // the whole vector is assigned back.
    binding::ClassBinder<TweenEffect>(env, "QV.NR.TweenEffect")
        .Property(
            "From", [](const TweenEffect& e) { return e.From; },
            [](TweenEffect& e, glm::vec3 v) { e.From = v; })
        .Property(
            "To", [](const TweenEffect& e) { return e.To; }, [](TweenEffect& e, glm::vec3 v) { e.To = v; });
    WrapTweenItemFields<TweenPath>(env, "QV.NR.TweenPath");
    // PathTransform has a getter and no setter, and its node is handed out in a Ref. The Evaluate
    // methods are bound straight to the C++ members, so their arguments are those of TweenPath.
    binding::ClassBinder<TweenPath>(env, "QV.NR.TweenPath")
        .Property("Waypoints", &TweenPath::Waypoints)
        .Property("Resolution", &TweenPath::Resolution)
        .Property("TrackRotation", &TweenPath::TrackRotation)
        .Property("MinPos", &TweenPath::MinPos)
        .Property("MaxPos", &TweenPath::MaxPos)
        .Property("PathTransform",
                  [](const TweenPath& p) { return engine::Ref<engine::Node>(p.PathTransform()); })
        .Method("EvaluatePosition", &TweenPath::EvaluatePosition)
        .Method("EvaluateTangent", &TweenPath::EvaluateTangent)
        .Method("EvaluateOrientation", &TweenPath::EvaluateOrientation);

    // Each of the four Add methods fixes the item type it accepts and passes the item on to
    // AddTweenItem; scripts choose by name, not by argument type. The two counters can be read but
    // not set. The group's method is spelled RestCustomDurationy, while the items have
    // ResetCustomDurationy, and scripts must use each as it stands.
    binding::ClassBinder<TweenGroup>(env, "QV.NR.TweenGroup")
        .Constructor<>()
        .Property("TweenPositions", &TweenGroup::TweenPositions)
        .Property("TweenRotates", &TweenGroup::TweenRotates)
        .Property("TweenScales", &TweenGroup::TweenScales)
        .Property("TweenPaths", &TweenGroup::TweenPaths)
        .Property("itemCompleteCount", [](const TweenGroup& g) { return g.itemCompleteCount; })
        .Property("noneLoopItemCount", [](const TweenGroup& g) { return g.noneLoopItemCount; })
        .Method("GetDuration", &TweenGroup::GetDuration)
        .Method("SetCustomDurationy", &TweenGroup::SetCustomDurationy)
        .Method("RestCustomDurationy", &TweenGroup::RestCustomDurationy)
        .Method("Reset", &TweenGroup::Reset)
        .Method("SetTransform", &TweenGroup::SetTransform)
        .Method("Destroy", &TweenGroup::Destroy)
        .Method("AddPosition", [](TweenGroup& g, std::shared_ptr<TweenPosition> i) { g.AddTweenItem(i); })
        .Method("AddRotate", [](TweenGroup& g, std::shared_ptr<TweenRotate> i) { g.AddTweenItem(i); })
        .Method("AddScale", [](TweenGroup& g, std::shared_ptr<TweenScale> i) { g.AddTweenItem(i); })
        .Method("AddPath", [](TweenGroup& g, std::shared_ptr<TweenPath> i) { g.AddTweenItem(i); })
        .Method("Play", [](TweenGroup& g, binding::LuaFunction cb, std::optional<bool> unscaled,
                           std::optional<bool> reverse) {
            // The group's completion takes no argument, so the script function goes in directly,
            // without the adapter that single items need.
            g.Play(Callable(std::move(cb)), unscaled.value_or(false), reverse.value_or(false));
        });

    // Play and PlayGroup take no unscaled argument, unlike the Play of items and groups; on this
    // class the choice is the IsUnscaledUpdate property.
    binding::ClassBinder<TweenObject>(env, "QV.NR.TweenObject")
        .Property("TweenGroups", &TweenObject::TweenGroups)
        .Property("IsPause", &TweenObject::IsPause)
        .Property("PlayGroupIndex", &TweenObject::PlayGroupIndex)
        .Property("PlayOnAwake", &TweenObject::PlayOnAwake)
        .Property("PlayWhenEnable", &TweenObject::PlayWhenEnable)
        .Property("IsUnscaledUpdate", &TweenObject::IsUnscaledUpdate)
        .Property("PlayFromBeginWhenEnable", &TweenObject::PlayFromBeginWhenEnable)
        .Property("DontPauseWhenDisable", &TweenObject::DontPauseWhenDisable)
        .Method("Play", [](TweenObject& o, std::optional<bool> reverse) { o.Play(reverse.value_or(false)); })
        .Method("PlayGroup",
                [](TweenObject& o, int index, binding::LuaFunction cb, std::optional<bool> reverse) {
                    // The callback may be left out, in which case PlayGroup gets an empty
                    // function; a missing reverse means forward.
                    o.PlayGroup(index, Callable(std::move(cb)), reverse.value_or(false));
                })
        .Method("PlayGroupByCustomDuration",
                [](TweenObject& o, int index, binding::LuaFunction cb, bool reverse, float duration) {
                    // Here reverse and duration are not optional, so a script that wants a forward
                    // play still has to pass false before the duration.
                    o.PlayGroupByCustomDuration(index, Callable(std::move(cb)), reverse, duration);
                })
        .Method("Stop",
                [](TweenObject& o, std::optional<int> index) {
                    // Tests whether an index was given, not its value: Stop(0) stops group 0,
                    // while Stop() calls the overload without an index. A default number could not
                    // tell the two apart, since 0 is a valid group.
                    if (index)
                        o.Stop(*index);
                    else
                        o.Stop();
                })
        .Method("Pause", &TweenObject::Pause)
        .Method("UnPause", &TweenObject::UnPause)
        .Method("AddGroup", &TweenObject::AddGroup)
        .Method("RemoveGroup", &TweenObject::RemoveGroup)
        .Method("GetGroup", &TweenObject::GetGroup)
        .Method("GetGroupDuration", &TweenObject::GetGroupDuration)
        .Method("ResetTransform", &TweenObject::ResetTransform);

    // Pause, Play, Kill and Rebuild take the same handle that engine.Tween's makers return, null
    // included, which they ignore. Calling Pause here differs from the handle's own Pause method:
    // this one wraps the callbacks first and logs what is thrown.
    binding::ClassBinder<TweenUtilityFunctions>(env, "QV.NR.TweenUtility")
        .StaticFunction("Init", &TweenUtility::Init)
        .StaticFunction(
            "PlayerMove",
            [](engine::Node* transform, glm::vec3 target, float time, binding::LuaFunction onComplete) {
                // PlayerMove guards the callback itself, so it is passed on without
                // PackageCallBack; an empty one is allowed.
                TweenUtility::PlayerMove(transform, target, time, Callable(std::move(onComplete)));
            })
        .StaticFunction("Pause", &TweenUtility::Pause)
        .StaticFunction("Play", &TweenUtility::Play)
        .StaticFunction("Kill", &TweenUtility::Kill)
        .StaticFunction("Rebuild", &TweenUtility::Rebuild)
        .StaticFunction("PackageCallBack", [](binding::LuaFunction callback) {
            // Gives the script a function that logs what the callback raises instead of passing it
            // on. With no callback the result can still be called and does nothing.
            return TweenUtility::PackageCallBack(Callable(std::move(callback)));
        });
}

}  // namespace QV::NR
