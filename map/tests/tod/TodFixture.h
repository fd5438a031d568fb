/*
 * Gives time-of-day tests a scene whose results can be read back as plain numbers and strings. The
 * constructor clears process-wide render state, installs a probe hook, then builds one node
 * holding the fake probes, the lightmap recorder and the controller under test. As the controller
 * applies or blends key points, it writes into the fake coefficients, the recorder's call list,
 * the shader globals and the two callback lists. The destructor takes the hook and the keyword
 * away again, because both outlive the fixture.
 */
#pragma once
// A scene's time of day for the tests: a controller with a recording probe set and lightmap switcher, and a
// sequence "morning" -> "noon" (1.5 s, linear) -> "night" (0 s) over two probes.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Lighting.h"
#include "engine/render/Rendering.h"
#include "map/support/MapRenderHooks.h"
#include "map/tod/IApplyLightmap.h"
#include "map/tod/TODController.h"

namespace Velvane::StreamingMap::TOD::test {

// Stands in for the rendering library's probe set: its working coefficients, 27 floats per probe.
class FakeProbes : public engine::Component {
  public:
    // The hook hands the controller a span over this storage, so it must not be resized while such
    // a span is in use.
    std::vector<float> coefficients;
};

// Keeps the calls in order as text, such as "blend morning noon" and then "final noon", so a test
// can compare the whole sequence.
class RecordingLightmaps : public engine::Component, public IApplyLightmap {
  public:
    void ApplyLightmap(const TODKeyPoint& start, const TODKeyPoint& end) override {
        calls.push_back("blend " + start.itemName + " " + end.itemName);
    }
    void ApplyFinalLightmap(const TODKeyPoint& cur) override { calls.push_back("final " + cur.itemName); }
    std::vector<std::string> calls;
};

// Every coefficient of the key point holds the same value, so checking one index is enough:
// halfway from 0 to 10 should read 5 anywhere.
inline std::shared_ptr<TODKeyPoint> KeyPoint(const std::string& name, size_t probes, float value) {
    auto point = std::make_shared<TODKeyPoint>();
    point->itemName = name;
    point->lightProbeGroup.lightProbes.resize(probes);
    for (LightProbeInfo& probe : point->lightProbeGroup.lightProbes)
        probe.coefficient.assign(kProbeCoefficients, value);
    return point;
}

inline TODTransition Transition(const std::string& from, const std::string& to, float duration) {
    TODTransition transition;
    transition.startTimePoint = from;
    transition.endTimePoint = to;
    transition.duration = duration;
    transition.transitionCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    return transition;
}

struct TodFixture {
    TodFixture() {
        engine::Log::SetConsoleEnabled(false);
        engine::LightmapSettings::Reset();
        engine::Shader::DisableKeyword(TODController::TOD_TRANSITION_FEATURE);
        // A component that is not a FakeProbes yields an empty span, which the controller treats
        // as a probe set without data.
        QV::TMapEdit::MapRenderHooks::Current().lerpSHCoefficients =
            [](engine::Component& c) -> std::span<float> {
            auto* fake = dynamic_cast<FakeProbes*>(&c);
            return fake ? std::span<float>(fake->coefficients) : std::span<float>();
        };
        node = engine::Node::Create("Scene");
        probes = node->AddComponent<FakeProbes>();
        // No key point uses -1 (they use 0, 10 and 4), so a coefficient that still reads -1 was
        // never written.
        probes->coefficients.assign(2 * kProbeCoefficients, -1.0f);
        lightmaps = node->AddComponent<RecordingLightmaps>();
        for (const char* name : {"morning", "noon", "night"})
            luts.push_back(std::make_unique<engine::Texture>(1, 1, std::string(name) + " lut"));
        sequence = std::make_shared<TODSequence>();
        sequence->keyPoints = {KeyPoint("morning", 2, 0.0f), KeyPoint("noon", 2, 10.0f),
                               KeyPoint("night", 2, 4.0f)};
        // Pairs textures and key points by index, so the name list above and the key points must
        // stay in the same order.
        for (size_t i = 0; i < luts.size(); ++i) sequence->keyPoints[i]->Lut = luts[i].get();
        sequence->transitions = {Transition("morning", "noon", 1.5f), Transition("noon", "night", 0.0f)};
        tod = node->AddComponent<TODController>();
        tod->todSequenceData = sequence;
        tod->QvLightProbes = probes;
        tod->SetApplyLightmapItem(lightmaps);
        // Both callbacks capture this, so the fixture has to stay at one address while the
        // controller can call them.
        tod->SetTransitionFinishCallback(
            [this](const std::shared_ptr<TODKeyPoint>& p) { finished.push_back(p->itemName); });
        tod->SetTransProgressCallback([this](float t) { progress.push_back(t); });
    }
    ~TodFixture() {
        QV::TMapEdit::MapRenderHooks::Current().lerpSHCoefficients = nullptr;
        engine::Shader::DisableKeyword(TODController::TOD_TRANSITION_FEATURE);
    }
    float Coefficient(size_t i = 0) const { return probes->coefficients[i]; }
    bool Blending() const { return engine::Shader::IsKeywordEnabled(TODController::TOD_TRANSITION_FEATURE); }
    static float Progress() { return engine::Shader::GetGlobalFloat("QV_TOD_Progress"); }

    engine::Player player;
    engine::LogCapture log;
    engine::Node* node = nullptr;
    FakeProbes* probes = nullptr;
    RecordingLightmaps* lightmaps = nullptr;
    std::vector<std::unique_ptr<engine::Texture>> luts;
    std::shared_ptr<TODSequence> sequence;
    TODController* tod = nullptr;
    std::vector<std::string> finished;
    std::vector<float> progress;
};

}  // namespace Velvane::StreamingMap::TOD::test
