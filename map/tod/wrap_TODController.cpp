// How scripts see time of day: the controller, its sequence, key points and transitions.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "map/tod/TODController.h"
#include "map/tod/TODSequence.h"
#include "map/wrap_Map.h"

namespace Velvane::StreamingMap::TOD::detail {

// What scripts pass to StartTODFromFirst, which the design overloads: a key point's name or the key point.
struct TagOrKeyPoint {
    // Set only when the script passed a string; its presence decides which overload is called.
    std::optional<std::string> tag;
    // Read only when tag is empty.
    std::shared_ptr<TODKeyPoint> keyPoint;
};

}  // namespace Velvane::StreamingMap::TOD::detail

template <>
struct binding::Stack<Velvane::StreamingMap::TOD::detail::TagOrKeyPoint> {
    // Fills exactly one of the two members, so the bound StartTODFromFirst can choose its overload
    // by looking at tag alone.
    static Velvane::StreamingMap::TOD::detail::TagOrKeyPoint Get(lua_State* L, int index) {
        Velvane::StreamingMap::TOD::detail::TagOrKeyPoint out;
        // lua_type compares the actual type, where lua_isstring would also accept a number. A
        // number therefore goes to the key point branch and is not turned into a name.
        if (lua_type(L, index) == LUA_TSTRING)
            out.tag = Stack<std::string>::Get(L, index);
        else
            out.keyPoint = Stack<std::shared_ptr<Velvane::StreamingMap::TOD::TODKeyPoint>>::Get(L, index);
        return out;
    }
};

namespace QV {

// Registers the key point, sequence, timer and controller classes. Lambdas stand in where the C++
// signature does not suit scripts: overloads, string views, raw pointers into containers and
// bool-plus-buffer results.
void WrapTimeOfDay(binding::LuaEnv& env) {
    using namespace Velvane::StreamingMap::TOD;
    using KeyPointFn = std::function<void(std::shared_ptr<TODKeyPoint>)>;
    // The lightmap textures themselves are not bound; scripts can only ask how many entries there
    // are.
    binding::ClassBinder<TODKeyPoint>(env, "Velvane.StreamingMap.TOD.TODKeyPoint")
        .Constructor<>()
        .Property("itemName", &TODKeyPoint::itemName)
        .Property("lightProbeGroup", &TODKeyPoint::lightProbeGroup)
        .Property("ReflectCubemap", &TODKeyPoint::ReflectCubemap)
        .Property("Lut", &TODKeyPoint::Lut)
        .Property("sky", &TODKeyPoint::sky)
        .Property("lightmapCount", [](const TODKeyPoint& p) { return p.lightmapTextureRefs.size(); });
    // The lookup lambdas take a std::string, which stays alive for the whole call while
    // GetKeyPoint or GetTransition compares a view of it.
    binding::ClassBinder<TODSequence>(env, "Velvane.StreamingMap.TOD.TODSequence")
        .Constructor<>()
        .Property("assetName", &TODSequence::assetName)
        .Property("keyPoints", &TODSequence::keyPoints)
        .Property("transitions", &TODSequence::transitions)
        .Method("GetKeyPoint",
                [](const TODSequence& s, const std::string& key) { return s.GetKeyPoint(key); })
        .Method("GetTransition",
                [](const TODSequence& s, const std::string& key) -> std::optional<TODTransition> {
                    // The transition is copied out, because the pointer leads into the sequence's
                    // vector and would dangle if a script kept it past a change of transitions.
                    // Edits to the result do not reach the sequence.
                    if (const TODTransition* t = s.GetTransition(key)) return *t;
                    return std::nullopt;
                });
    // Remaining, Progress and IsEnd are methods in C++ but are bound as properties, so scripts
    // read them without a call. Elapsed time is not capped: with duration 4 and elapseTime 5,
    // Remaining is -1, Progress is 1.25 and IsEnd is true.
    binding::ClassBinder<Timer>(env, "Velvane.StreamingMap.TOD.Timer")
        .Constructor<float>()
        .Property("duration", &Timer::duration)
        .Property("elapseTime", &Timer::elapseTime)
        .Method("Update", &Timer::Update)
        .Method("Reset", &Timer::Reset)
        .Property("Remaining", &Timer::Remaining)
        .Property("Progress", &Timer::Progress)
        .Property("IsEnd", &Timer::IsEnd);
    using C = TODController;
    // ApplyLightmapItem is read through a dynamic_cast to engine::Component, the type its setter
    // takes too; the cast gives null when no item is set or the item is not a component.
    binding::ClassBinder<C>(env, "Velvane.StreamingMap.TOD.TODController")
        .StaticFunction("GetInterpolation",
                        [](const TODTransition& t, float progress) {
                            // progress is the elapsed fraction, not seconds. The curve's value is
                            // a blend factor that a script can pass on as the progress of
                            // LerpLightProbe.
                            return TODTransition::GetInterpolation(t, progress);
                        })
        .StaticFunction("LerpLightProbe",
                        [](const LightProbeGroupInfo& start, const LightProbeGroupInfo& end, float progress) {
                            // Scripts get the blended coefficients, 27 per probe, or nil.
                            std::vector<float> result(start.lightProbes.size() * kProbeCoefficients);
                            // The buffer is sized from start, so a failure comes from end having
                            // another probe count or from start having no probes, which makes the
                            // buffer empty. It begins as zeros, so whatever a short probe cannot
                            // blend reads as 0.
                            return LightProbeGroupInfo::LerpLightProbe(start, end, progress, result)
                                       ? std::optional(result)
                                       : std::nullopt;
                        })
        .Property("enableDebug", &C::enableDebug)
        .Property("valid", &C::valid)
        .Property("QvLightProbes", &C::QvLightProbes)
        .Property("QvReflectionProbe", &C::QvReflectionProbe)
        .Property("todSequenceData", &C::todSequenceData)
        .Property("currentTodKeyPoint", &C::currentTodKeyPoint)
        .Property(
            "ApplyLightmapItem",
            [](const C& c) { return dynamic_cast<engine::Component*>(c.ApplyLightmapItem()); },
            [](C& c, engine::Component* item) { c.SetApplyLightmapItem(item); })
        .Property(
            "TransitionFinishCallback",
            [](const C& c) -> KeyPointFn {
                // An empty std::function must stay empty: wrapped in the lambda below it would
                // look callable and throw when called.
                if (!c.TransitionFinishCallback()) return nullptr;
                // The lambda holds its own copy of the callback, so the function a script reads
                // keeps working after the controller is given another one.
                return [fn = c.TransitionFinishCallback()](std::shared_ptr<TODKeyPoint> p) { fn(p); };
            },
            [](C& c, KeyPointFn fn) {
                // A script clears the callback with nil. The test comes before the wrapping for
                // the same reason as in the getter.
                if (!fn) return c.SetTransitionFinishCallback(nullptr);
                // Adapts the by-value parameter of the script function to the const reference the
                // controller's callback takes.
                c.SetTransitionFinishCallback(
                    [fn = std::move(fn)](const std::shared_ptr<TODKeyPoint>& p) { fn(p); });
            })
        .Property(
            "TransProgressCallback", [](const C& c) { return c.TransProgressCallback(); },
            [](C& c, std::function<void(float)> fn) { c.SetTransProgressCallback(std::move(fn)); })
        .Property("InTransition", &C::InTransition)
        .Property("CurrentStateName", [](const C& c) { return c.Machine().CurrentStateName(); })
        .Method("StartDayTOD", &C::StartDayTOD)
        .Method("StartTODFromFirst",
                [](C& c, const detail::TagOrKeyPoint& what) {
                    // The two calls differ only in argument type, so the choice has to be made
                    // here at run time.
                    if (what.tag)
                        c.StartTODFromFirst(*what.tag);
                    else
                        c.StartTODFromFirst(what.keyPoint);
                })
        .Method("EnterNextTOD", &C::EnterNextTOD)
        .Method("ForceFinishTransition", &C::ForceFinishTransition);
}

}  // namespace QV
