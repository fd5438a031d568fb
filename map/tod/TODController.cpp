/*
 * Applies key points of a day sequence and blends between them on a two-state machine.
 * StartTODFromFirst applies a key point in full and opens the way for EnterNextTOD, which checks
 * the data and requests the transition state. From then on each OnUpdate ticks the machine: the
 * transition state writes one blend step a frame, then asks for idle when its time is up. Leaving
 * that state applies the end key point, which becomes the start of the next blend. Scripts'
 * callbacks run inside these steps, so shared state is arranged to survive them changing it.
 */
#include "map/tod/TODController.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Rendering.h"
#include "map/support/MapRenderHooks.h"

namespace Velvane::StreamingMap::TOD {

namespace {

using QV::TMapEdit::MapRenderHooks;

// These must equal the names the two state classes pass to their base in the header, since the
// machine finds states by name.
constexpr const char* kIdle = "IdleState";
constexpr const char* kTransition = "TransitionState";

void Report(const engine::Object* context, const std::string& message) {
    engine::Log::Write(engine::LogType::Error, "[TODController] " + message, context);
}

}  // namespace

const int TODController::TOD_TRANSITION_FACTOR = engine::Shader::PropertyToID("QV_TOD_Progress");
const int TODController::QV_TOD_Lightmap_ID = engine::Shader::PropertyToID("engine_Lightmap");
const int TODController::QV_TOD_LightmapInd_ID = engine::Shader::PropertyToID("engine_LightmapInd");
const int TODController::QV_TOD_Lightmap_End_ID = engine::Shader::PropertyToID("QV_TOD_LightmapEnd");
const int TODController::QV_TOD_LightmapInd_End_ID = engine::Shader::PropertyToID("QV_TOD_LightmapIndEnd");
const int TODController::QV_TOD_Lut_ID = engine::Shader::PropertyToID("_UserLut");
const int TODController::QV_TOD_Lut_End_ID = engine::Shader::PropertyToID("_UserLut_End");

void TODController::OnCreate() {
    // The machine is made first because both states keep a pointer to it. The transition state is
    // also kept by the controller, so that EnterNextTOD can see where a running blend ends.
    hsm = std::make_unique<HierarchicalStateMachine>(enableDebug, GetNode());
    transitionState_ = std::make_shared<TransitionState>(this, hsm.get());
    hsm->Init({std::make_shared<IdleState>(this, hsm.get()), transitionState_}, kIdle);
}

void TODController::OnUpdate() {
    hsm->Update();
}

void TODController::OnDestroy() {
    QvLightProbes.Reset();
}

void TODController::StartDayTOD() {
    StartTODFromFirst("morning");
}

void TODController::StartTODFromFirst(std::string_view timeTag) {
    std::shared_ptr<TODKeyPoint> point = todSequenceData ? todSequenceData->GetKeyPoint(timeTag) : nullptr;
    if (!point) {
        Report(GetNode(),
               todSequenceData ? "no key point named " + std::string(timeTag) : "no sequence data");
        return;
    }
    StartTODFromFirst(point);
}

void TODController::StartTODFromFirst(const std::shared_ptr<TODKeyPoint>& keyPoint) {
    if (!keyPoint) {
        Report(GetNode(), "no key point to apply");
        return;
    }
    // The finish callback runs inside this call, before valid is set, so on the very first start
    // an EnterNextTOD made from that callback returns false.
    ApplyKeyPoint(keyPoint);
    valid = true;
}

// With morning to noon running, the lookup starts at noon and finds noon to night; when idle, it
// starts at the current key point.
bool TODController::EnterNextTOD() {
    if (!valid) return false;
    // During a blend the next one leaves the running blend's end, which that blend applies first.
    const std::shared_ptr<TODKeyPoint>& from = InTransition() && transitionState_->nextTodKeyPoint
                                                   ? transitionState_->nextTodKeyPoint
                                                   : currentTodKeyPoint;
    const TODTransition* transition =
        todSequenceData && from ? todSequenceData->GetTransition(from->itemName) : nullptr;
    if (transition == nullptr) {
        Report(GetNode(), "no transition from " + (from ? from->itemName : std::string("no key point")));
        return false;
    }
    if (!todSequenceData->GetKeyPoint(transition->endTimePoint)) {
        Report(GetNode(), "no key point named " + transition->endTimePoint);
        return false;
    }
    // Only the state's name is passed on. OnEnter looks the transition up again, so a sequence
    // changed in between is noticed there.
    hsm->ChangeState(kTransition, true);
    return true;
}

void TODController::ForceFinishTransition() {
    // Leaving the state runs its OnExit, which applies the end key point and clears the keyword,
    // so nothing has to be cleaned up here.
    if (InTransition()) hsm->ForceChangeState(kIdle);
}

bool TODController::InTransition() const {
    // Before OnCreate there is no machine, and the answer is false.
    return hsm && hsm->In({kTransition});
}

IApplyLightmap* TODController::ApplyLightmapItem() const {
    // The item is stored as a component and cast to the interface on each call; an empty reference
    // gives null, so callers have to check.
    return dynamic_cast<IApplyLightmap*>(applyLightmapItem_.Get());
}

void TODController::SetApplyLightmapItem(engine::Component* item) {
    applyLightmapItem_ = dynamic_cast<IApplyLightmap*>(item) ? item : nullptr;
}

void TODController::SetTransitionFinishCallback(KeyPointCallback callback) {
    transitionFinishCallback_ = std::move(callback);
    ++callbacksVersion_;
}

void TODController::SetTransProgressCallback(ProgressCallback callback) {
    transProgressCallback_ = std::move(callback);
    ++callbacksVersion_;
    // Counted apart from the other callback, so that a progress callback which sets only the
    // finish callback is still put back after its call.
    ++progressVersion_;
}

// A callback that fails (a script error) is logged; the key point or the blend still completes, so the
// machine is never left half-way through a change.
template <typename Call>
void TODController::Guarded(Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        engine::Log::Write(engine::LogType::Exception,
                           std::string("[TODController] callback failed: ") + e.what(), GetNode());
    }
}

// The caller's flag is not cleared again in this class, so a message that would repeat every frame
// of a blend appears once per controller.
void TODController::ReportOnce(bool& reported, const std::string& message) {
    if (reported) return;
    reported = true;
    Report(GetNode(), message);
}

std::span<float> TODController::ProbeCoefficients() {
    // Without the rendering library nothing reads probe coefficients: nothing is missing then.
    const auto& hook = MapRenderHooks::Current().lerpSHCoefficients;
    if (!hook) return {};
    engine::Component* probes = QvLightProbes.Get();
    if (probes == nullptr) {
        ReportOnce(reportedNoProbes_, "no light probes set: probe coefficients are not written");
        return {};
    }
    std::span<float> coefficients = hook(*probes);
    if (coefficients.empty()) ReportOnce(reportedNoProbes_, "the light probes have no probe data");
    return coefficients;
}

void TODController::ApplyKeyPoint(const std::shared_ptr<TODKeyPoint>& keyPoint) {
    // Set before anything else, so the finish callback below already sees the new key point as
    // current.
    currentTodKeyPoint = keyPoint;

    std::vector<engine::LightmapData> lightmaps;
    lightmaps.reserve(keyPoint->lightmapTextureRefs.size());
    for (const LightmapTextureRef& ref : keyPoint->lightmapTextureRefs)
        lightmaps.push_back({ref.lightmapColor, ref.lightmapDir});
    // Replaces the whole list: a key point without lightmap references leaves the scene with none.
    engine::LightmapSettings::SetLightmaps(std::move(lightmaps));
    engine::LightmapSettings::SetMode(engine::LightmapsMode::CombinedDirectional);

    if (std::span<float> coefficients = ProbeCoefficients(); !coefficients.empty()) {
        if (!keyPoint->lightProbeGroup.GetSH(coefficients))
            ReportOnce(reportedProbeCount_,
                       "key point " + keyPoint->itemName + " has fewer probes than the probe data");
    }
    if (IApplyLightmap* item = ApplyLightmapItem()) item->ApplyFinalLightmap(*keyPoint);
    if (transitionFinishCallback_) {
        // A copy: the callback may replace or clear itself.
        const KeyPointCallback callback = transitionFinishCallback_;
        Guarded([&] { callback(keyPoint); });
    }
    if (engine::ReflectionProbe* probe = QvReflectionProbe.Get(); probe && keyPoint->ReflectCubemap)
        probe->SetBakedTexture(keyPoint->ReflectCubemap.Get());
}

// Writes one blend step. With probe values 0 and 10, t = 0.5 gives 5. The lookup textures are not
// mixed here: both are handed to the shaders together with t.
void TODController::ApplyBlend(const TODKeyPoint& start, const TODKeyPoint& end, float t) {
    if (std::span<float> coefficients = ProbeCoefficients(); !coefficients.empty())
        LightProbeGroupInfo::LerpLightProbe(start.lightProbeGroup, end.lightProbeGroup, t, coefficients);
    if (IApplyLightmap* item = ApplyLightmapItem()) item->ApplyLightmap(start, end);
    engine::Shader::SetGlobalTexture(QV_TOD_Lut_ID, start.Lut.Get());
    engine::Shader::SetGlobalTexture(QV_TOD_Lut_End_ID, end.Lut.Get());
    engine::Shader::SetGlobalFloat(TOD_TRANSITION_FACTOR, t);
}

void TODController::TransitionState::OnEnter() {
    ++owner->transitionsEntered_;
    // Both are cleared first because nextTodKeyPoint still holds the last blend's end. If the
    // lookup below fails, OnExit then finds nothing to apply and the current key point stays.
    curTransition = nullptr;
    nextTodKeyPoint.reset();
    const std::shared_ptr<TODSequence>& sequence = owner->todSequenceData;
    const std::shared_ptr<TODKeyPoint>& current = owner->currentTodKeyPoint;
    if (sequence && current) curTransition = sequence->GetTransition(current->itemName);
    if (curTransition) nextTodKeyPoint = sequence->GetKeyPoint(curTransition->endTimePoint);
    if (!curTransition || !nextTodKeyPoint) {
        // The data changed since the request: end at the next update without blending.
        Report(owner->GetNode(),
               "no transition to blend from " + (current ? current->itemName : std::string("no key point")));
        curTransition = nullptr;
        timer = Timer(0.0f);
        return;
    }
    // A duration of 0 is over at the first Update, so the end key point is applied without any
    // blend step.
    timer = Timer(curTransition->duration);
    engine::Shader::EnableKeyword(TOD_TRANSITION_FEATURE);
}

void TODController::TransitionState::Update() {
    // Checked before the time advances, so the last blend step is drawn before idle is requested.
    // With 1.5 s and frames of 0.5 s, three updates blend at 1/3, 2/3 and 1 of the time, and the
    // fourth asks for idle. The check also keeps a zero duration away from the division below.
    if (timer.elapseTime >= timer.duration || !curTransition) {
        hsm->ChangeState(kIdle, true);
        return;
    }
    timer.Update(static_cast<float>(engine::Time::DeltaTime()));
    const float t = TODTransition::GetInterpolation(*curTransition, timer.elapseTime / timer.duration);
    // The end key point needs no check: OnEnter leaves curTransition set only when that key point
    // was found.
    if (owner->currentTodKeyPoint) owner->ApplyBlend(*owner->currentTodKeyPoint, *nextTodKeyPoint, t);
    if (owner->transProgressCallback_) {
        // Moved out, not copied (a copy may allocate every frame), and put back unless the call replaced it.
        ProgressCallback callback = std::move(owner->transProgressCallback_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        owner->transProgressCallback_ = nullptr;
        const int version = owner->progressVersion_;
        owner->Guarded([&] { callback(t); });
        // A callback that clears itself raises the version too, so it stays cleared instead of
        // being restored here.
        if (owner->progressVersion_ == version) owner->transProgressCallback_ = std::move(callback);
    }
}

void TODController::TransitionState::OnExit() {
    // Runs whether the time ran out or the blend was forced to end. The keyword goes off only
    // afterwards, so the finish callback still finds it enabled.
    if (nextTodKeyPoint) owner->ApplyKeyPoint(nextTodKeyPoint);
    engine::Shader::DisableKeyword(TOD_TRANSITION_FEATURE);
}

}  // namespace Velvane::StreamingMap::TOD
