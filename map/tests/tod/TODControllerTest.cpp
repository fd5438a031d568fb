// Time of day: applying key points, the frame-by-frame timing of a blend and its end, and what missing data
// does.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/render/Rendering.h"
#include "map/tests/tod/TodFixture.h"

namespace Velvane::StreamingMap::TOD::test {
namespace {

// Adds nothing to TodFixture, which supplies the controller, its sequence and recorders for
// lightmap calls, finished key points and progress. The tests rely on its data: morning leads to
// noon in 1.5 seconds, noon to night in none, and the first probe coefficient is 0, 10 and 4 in
// turn. Starting a key point acts at once, whereas a transition is requested and then carried out
// by RunFrame.
class TODControllerTest : public testing::Test, public TodFixture {};

TEST_F(TODControllerTest, ApplyingAKeyPointInstallsItsLighting) {
    auto colour = std::make_unique<engine::Texture>(1, 1, "colour");
    auto cube = std::make_unique<engine::Texture>(1, 1, "cube");
    // One entry has just a colour map and the other just a direction map, so swapped slots or a
    // changed order would show.
    sequence->keyPoints[0]->lightmapTextureRefs = {{colour.get(), nullptr}, {nullptr, colour.get()}};
    // Row 2, column 8 is a probe's last coefficient. Probe 1 follows probe 0 in the flat array, so
    // the value must arrive at index 2 * kProbeCoefficients - 1.
    sequence->keyPoints[0]->lightProbeGroup.lightProbes[1](2, 8) = 7.0f;
    sequence->keyPoints[0]->ReflectCubemap = cube.get();
    tod->QvReflectionProbe = node->AddComponent<engine::ReflectionProbe>();

    tod->StartDayTOD();
    EXPECT_TRUE(tod->valid);
    EXPECT_EQ("morning", tod->currentTodKeyPoint->itemName);
    ASSERT_EQ(2u, engine::LightmapSettings::Lightmaps().size());
    EXPECT_EQ(colour.get(), engine::LightmapSettings::Lightmaps()[0].lightmapColor.Get());
    EXPECT_EQ(colour.get(), engine::LightmapSettings::Lightmaps()[1].lightmapDir.Get());
    EXPECT_EQ(engine::LightmapsMode::CombinedDirectional, engine::LightmapSettings::Mode());
    EXPECT_EQ(0.0f, Coefficient(0));
    EXPECT_EQ(7.0f, Coefficient(2 * kProbeCoefficients - 1)) << "probe 1, [2, 8]";
    EXPECT_EQ((std::vector<std::string>{"final morning"}), lightmaps->calls);
    // Applying a key point directly also reports it through the finish callback, without any
    // blend.
    EXPECT_EQ((std::vector<std::string>{"morning"}), finished);
    EXPECT_EQ(cube.get(), tod->QvReflectionProbe->BakedTexture());

    tod->StartTODFromFirst("dusk");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[TODController] no key point named dusk"));
    EXPECT_EQ("morning", tod->currentTodKeyPoint->itemName) << "an unknown name changes nothing";
}

TEST_F(TODControllerTest, ABlendRunsFrameByFrameAndEndsOnItsKeyPoint) {
    tod->StartDayTOD();
    // StartDayTOD has already recorded morning in both lists, so they are emptied to leave just
    // the blend's own entries.
    lightmaps->calls.clear();
    finished.clear();
    ASSERT_TRUE(tod->EnterNextTOD());  // frame n
    EXPECT_FALSE(tod->InTransition()) << "the request waits for the next update";

    // Elapsed 0.5 of 1.5 seconds gives a factor of 1/3, and the coefficient goes from 0 to 10 *
    // 1/3.
    player.RunFrame(0.5);  // n + 1: entered, one frame's blend
    EXPECT_TRUE(tod->InTransition());
    EXPECT_TRUE(Blending());
    EXPECT_NEAR(1.0f / 3.0f, Progress(), 1e-5f);
    EXPECT_NEAR(10.0f / 3.0f, Coefficient(), 1e-4f);
    EXPECT_EQ(luts[0].get(), engine::Shader::GetGlobalTexture("_UserLut"));
    EXPECT_EQ(luts[1].get(), engine::Shader::GetGlobalTexture("_UserLut_End"));
    EXPECT_EQ((std::vector<std::string>{"blend morning noon"}), lightmaps->calls);
    EXPECT_EQ(1u, progress.size());

    player.RunFrame(0.5);
    player.RunFrame(0.5);  // elapsed 1.5: the last blend
    EXPECT_NEAR(1.0f, Progress(), 1e-5f);
    EXPECT_TRUE(finished.empty());
    // Reaching the end and leaving are separate frames: the finish callback and the final
    // lightmaps wait for the next one, so this blend takes five frames from its request.
    player.RunFrame(0.5);  // finds the duration reached: asks for idle, blends nothing
    EXPECT_TRUE(tod->InTransition());
    EXPECT_EQ(3u, progress.size());
    EXPECT_TRUE(finished.empty());
    player.RunFrame(0.5);  // leaves the blend
    EXPECT_FALSE(tod->InTransition());
    EXPECT_FALSE(Blending());
    EXPECT_EQ((std::vector<std::string>{"noon"}), finished);
    EXPECT_EQ("final noon", lightmaps->calls.back());
    EXPECT_EQ("noon", tod->currentTodKeyPoint->itemName);
    // An exact comparison, since the end key point is applied as it is and not as the result of a
    // last interpolation.
    EXPECT_EQ(10.0f, Coefficient());
    EXPECT_NEAR(1.0f, Progress(), 1e-5f) << "the shader values keep the last blend's";
}

// Noon's transition has no duration, so the first frame enters it and finds it over, without a
// factor being computed or progress reported. The second frame leaves it and applies night.
TEST_F(TODControllerTest, AZeroTransitionAppliesItsEndTwoFramesAfterTheRequest) {
    tod->StartTODFromFirst("noon");
    ASSERT_TRUE(tod->EnterNextTOD());
    player.RunFrame(0.1);
    EXPECT_TRUE(progress.empty()) << "no blend frame";
    EXPECT_EQ("noon", tod->currentTodKeyPoint->itemName);
    player.RunFrame(0.1);
    EXPECT_EQ("night", tod->currentTodKeyPoint->itemName);
    EXPECT_EQ(4.0f, Coefficient());
}

TEST_F(TODControllerTest, ForcedFinishesAndRestartsDuringABlend) {
    tod->StartDayTOD();
    ASSERT_TRUE(tod->EnterNextTOD());
    // A request that has not been entered cannot be finished by force, and it is not cancelled
    // either: the next frame still enters the blend.
    tod->ForceFinishTransition();  // still pending: nothing
    player.RunFrame(0.5);
    EXPECT_TRUE(tod->InTransition());

    // Replaces the start of the running blend but keeps its end and elapsed time. After the next
    // frame 1.0 of 1.5 seconds has passed, so the coefficient is 4 + 6 * 2/3 = 8, still heading
    // for noon.
    tod->StartTODFromFirst("night");  // applies at once, the blend goes on from it
    EXPECT_EQ(4.0f, Coefficient());
    player.RunFrame(0.5);
    EXPECT_NEAR(4.0f + (10.0f - 4.0f) * (2.0f / 3.0f), Coefficient(), 1e-4f);
    EXPECT_EQ("blend night noon", lightmaps->calls.back());

    finished.clear();
    // Completes within the call, with no frame needed: noon is reported and the blending flag is
    // off straight away.
    tod->ForceFinishTransition();
    EXPECT_FALSE(tod->InTransition());
    EXPECT_EQ((std::vector<std::string>{"noon"}), finished);
    EXPECT_FALSE(Blending());
}

TEST_F(TODControllerTest, AnOvershootingCurveReachesTheShaderRawAndTheProbesClamped) {
    // The curve climbs to 3 at its end, so at 2/3 it yields 2. The shader and the callback receive
    // that 2; the probes use 1, giving 10 where an unclamped lerp from 0 would give 20.
    sequence->transitions[0].transitionCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 3.0f);
    tod->StartDayTOD();
    tod->EnterNextTOD();
    player.RunFrame(1.0);  // 2/3 of the duration: factor 2
    EXPECT_NEAR(2.0f, Progress(), 1e-5f);
    EXPECT_NEAR(2.0f, progress.back(), 1e-5f);
    EXPECT_EQ(10.0f, Coefficient());
}

TEST_F(TODControllerTest, MissingDataIsReportedAndSkipped) {
    EXPECT_FALSE(tod->EnterNextTOD()) << "nothing applied yet";

    // Probe counts that differ: the SH stays, the rest still blends.
    sequence->keyPoints[1]->lightProbeGroup.lightProbes.resize(3);
    tod->StartDayTOD();
    ASSERT_TRUE(tod->EnterNextTOD());
    player.RunFrame(0.5);
    EXPECT_EQ(0.0f, Coefficient());
    EXPECT_NEAR(1.0f / 3.0f, Progress(), 1e-5f);
    EXPECT_EQ("blend morning noon", lightmaps->calls.back());
    // Makes noon the current key point, which the cases below start from: transitions[1] and the
    // first message both belong to noon.
    tod->ForceFinishTransition();

    struct Case {
        const char* what;
        void (*breakIt)(TODSequence&);
        const char* error;
    };
    const Case cases[] = {
        {"no transition", [](TODSequence& s) { s.transitions.clear(); },
         "[TODController] no transition from noon"},
        {"a missing end", [](TODSequence& s) { s.transitions[1].endTimePoint = "dusk"; },
         "[TODController] no key point named dusk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy taken before the damage and put back at the end of the loop, so each case breaks
        // an intact sequence.
        auto saved = sequence->transitions;
        c.breakIt(*sequence);
        log.Clear();
        EXPECT_FALSE(tod->EnterNextTOD());
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.error));
        // A refused call must not leave a request behind, which would surface as a transition one
        // frame later.
        player.RunFrame(0.1);
        EXPECT_FALSE(tod->InTransition());
        sequence->transitions = saved;
    }

    // Without a probe set: reported once, the key point still applies.
    tod->QvLightProbes.Reset();
    log.Clear();
    tod->StartTODFromFirst("night");
    tod->StartTODFromFirst("morning");
    EXPECT_EQ(1u, log.Count(engine::LogType::Error));
    EXPECT_EQ("final morning", lightmaps->calls.back());
}

// Both callbacks throw in the middle of a frame. The exceptions must be caught and logged by the
// controller, or the state change would be cut short with noon not yet current and the blending
// flag still on.
TEST_F(TODControllerTest, AFailingCallbackLeavesTheBlendFinished) {
    tod->StartDayTOD();
    tod->SetTransitionFinishCallback(
        [](const std::shared_ptr<TODKeyPoint>&) { throw std::runtime_error("script error"); });
    tod->SetTransProgressCallback([](float) { throw std::runtime_error("script error"); });
    ASSERT_TRUE(tod->EnterNextTOD());
    // Five frames complete this blend; the sixth runs after its end.
    for (int i = 0; i < 6; ++i) player.RunFrame(0.5);
    EXPECT_FALSE(tod->InTransition()) << "the change completed";
    EXPECT_EQ("noon", tod->currentTodKeyPoint->itemName);
    EXPECT_FALSE(Blending());
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "[TODController] callback failed: script error"));
    // A throwing callback is not removed, so it will be called again for later transitions.
    EXPECT_TRUE(tod->TransProgressCallback()) << "kept after it failed";
}

}  // namespace
}  // namespace Velvane::StreamingMap::TOD::test
