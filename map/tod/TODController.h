#pragma once
// Lights a scene for one time of day and blends it to the next: key points of the sequence applied at once or
// blended over a transition's duration, on a two-state machine ("IdleState", "TransitionState") ticked each
// frame. Drives the probe coefficients, the lightmaps (through IApplyLightmap), global shader values and the
// transition keyword, which are process-wide: only the focused scene's controller blends. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Lighting.h"
#include "map/hsm/HierarchicalStateMachine.h"
#include "map/hsm/State.h"
#include "map/tod/IApplyLightmap.h"
#include "map/tod/TODSequence.h"

namespace Velvane::StreamingMap::TOD {

class TODController : public engine::Component {
  public:
    using KeyPointCallback = std::function<void(const std::shared_ptr<TODKeyPoint>&)>;
    using ProgressCallback = std::function<void(float)>;

    static inline const std::string TOD_TRANSITION_FEATURE = "_ENABLE_TRANSITION_FEATURE";
    // Property ids, resolved once: the blend factor, the engine's per-object lightmap pair, the blend targets
    // of the lightmap pair, and the lookup textures of the two key points.
    static const int TOD_TRANSITION_FACTOR;
    static const int QV_TOD_Lightmap_ID;
    static const int QV_TOD_LightmapInd_ID;
    static const int QV_TOD_Lightmap_End_ID;
    static const int QV_TOD_LightmapInd_End_ID;
    static const int QV_TOD_Lut_ID;
    static const int QV_TOD_Lut_End_ID;

    class IdleState : public State<TODController> {
      public:
        IdleState(TODController* owner, HierarchicalStateMachine* hsm) : State(owner, hsm, "IdleState") {}
    };
    class TransitionState : public State<TODController> {
      public:
        TransitionState(TODController* owner, HierarchicalStateMachine* hsm)
            : State(owner, hsm, "TransitionState") {}
        void OnEnter() override;
        void OnExit() override;
        void Update() override;

        Timer timer;
        std::shared_ptr<TODKeyPoint> nextTodKeyPoint;
        const TODTransition* curTransition = nullptr;  // an element of the sequence, which outlives the blend
    };

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // StartTODFromFirst("morning").
    void StartDayTOD();
    // Applies the first key point of that name and marks the controller valid; an unknown name is reported
    // and changes nothing.
    void StartTODFromFirst(std::string_view timeTag);
    void StartTODFromFirst(const std::shared_ptr<TODKeyPoint>& keyPoint);
    // Requests the blend that leaves the current key point (the running blend's end during a blend); it
    // starts at the next update. False, reported, when nothing was applied yet or the transition or its end
    // key point is missing.
    bool EnterNextTOD();
    // Ends a running blend at once, applying its end key point; nothing when no blend runs.
    void ForceFinishTransition();

    IApplyLightmap* ApplyLightmapItem() const;
    // A component implementing IApplyLightmap; anything else clears it.
    void SetApplyLightmapItem(engine::Component* item);
    const KeyPointCallback& TransitionFinishCallback() const { return transitionFinishCallback_; }
    void SetTransitionFinishCallback(KeyPointCallback callback);
    const ProgressCallback& TransProgressCallback() const { return transProgressCallback_; }
    void SetTransProgressCallback(ProgressCallback callback);
    // Counts every setting of either callback, so a setter can tell later whether they are still its own.
    int CallbacksVersion() const { return callbacksVersion_; }
    // Blends entered so far.
    int TransitionsEntered() const { return transitionsEntered_; }
    HierarchicalStateMachine& Machine() const { return *hsm; }
    bool InTransition() const;

    bool enableDebug = false;
    engine::Ref<engine::Component> QvLightProbes;  // the rendering library's probe set
    engine::Ref<engine::ReflectionProbe> QvReflectionProbe;
    bool valid = false;
    std::shared_ptr<TODSequence> todSequenceData;
    std::shared_ptr<TODKeyPoint> currentTodKeyPoint;
    std::unique_ptr<HierarchicalStateMachine> hsm;

  private:
    QV_DESCRIBE_FRIEND(TODController)
    void ApplyKeyPoint(const std::shared_ptr<TODKeyPoint>& keyPoint);
    void ApplyBlend(const TODKeyPoint& start, const TODKeyPoint& end, float t);
    // The probe data's coefficients; empty (reported once) when there is none to write.
    std::span<float> ProbeCoefficients();
    void ReportOnce(bool& reported, const std::string& message);
    template <typename Call>
    void Guarded(Call&& call);

    engine::Ref<engine::Component> applyLightmapItem_;
    KeyPointCallback transitionFinishCallback_;
    ProgressCallback transProgressCallback_;
    int callbacksVersion_ = 0;
    int progressVersion_ = 0;  // settings of the progress callback alone
    int transitionsEntered_ = 0;
    std::shared_ptr<TransitionState> transitionState_;
    bool reportedNoProbes_ = false;
    bool reportedProbeCount_ = false;
};

// Scene files give "enableDebug", "QvLightProbes", "QvReflectionProbe" and the sequence "todSequenceData".
constexpr auto qvDescribeFields(TODController*) {
    return std::make_tuple(engine::MakeField("enableDebug", &TODController::enableDebug),
                           engine::MakeField("QvLightProbes", &TODController::QvLightProbes),
                           engine::MakeField("QvReflectionProbe", &TODController::QvReflectionProbe),
                           engine::MakeField("todSequenceData", &TODController::todSequenceData));
}
constexpr const char* qvDescribeName(TODController*) {
    return "TODController";
}

}  // namespace Velvane::StreamingMap::TOD
