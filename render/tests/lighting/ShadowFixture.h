/*
 * Builds a small world and a one-asset pipeline, renders cameras through it and turns the recorded
 * frame into values that tests can compare. A derived fixture calls SetUp first, then adds
 * features to renderer 0 and changes settings, and Render executes them. The helpers that list
 * passes, operations and blits read the last frame, so they describe the latest Render only, while
 * ToShadow reads the shader globals that it left behind. Globals, system facts, assets and the
 * current light camera are process-wide, which is why TearDown clears them.
 */
#pragma once
// A scene with a main camera, a directional light and a light camera, rendered through a pipeline whose
// renderer 0 holds the shadow features under test; helpers read the frame record.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Physics.h"
#include "engine/render/PipelineHost.h"
#include "render/lighting/ShadowMapVirtualCamera.h"

namespace QV::NR::test {

class ShadowFixture : public testing::Test {
  protected:
    void SetUp() override {
        engine::PipelineHost::Install();
        engine::Shader::ResetGlobals();
        engine::SystemInfo::Clear();
        asset = std::make_shared<engine::PipelineAsset>();
        // Registering the asset for level 0 lets the pipeline find it, and the fixture keeps its
        // own shared pointer so that tests can reach the renderer.
        engine::PipelineAsset::SetForQualityLevel(0, asset);
        engine::LayerMask::SetLayerName(8, "Actor");
        engine::LayerMask::SetLayerName(9, "Scene");
        engine::LayerMask::SetLayerName(10, "Other");
        camera = engine::Node::Create("MainCam")->AddComponent<engine::Camera>();
        camera->GetNode()->SetTag("MainCamera");
        light = engine::Node::Create("Sun")->AddComponent<engine::Light>();
        lightCamera = engine::Node::Create("Shadow")->AddComponent<ShadowMapVirtualCamera>();
        lightCamera->directionLight = light;
        // With the unrotated light camera these values span x from -4 to 4, y from -2 to 2 and z
        // from 1 to 21. The matrix expectations in the tests are worked out from this box.
        lightCamera->halfSize = {4.0f, 2.0f};
        lightCamera->nearPlane = 1.0f;
        lightCamera->farPlane = 21.0f;  // set while enabled: kept as it is
        ShadowMapVirtualCamera::SetCurrentInstance(lightCamera);
    }
    void TearDown() override {
        ShadowMapVirtualCamera::SetCurrentInstance(nullptr);
        engine::PipelineAsset::ClearAll();
        engine::PipelineHost::Reset();
        engine::SystemInfo::Clear();
        engine::Shader::ResetTable();
    }
    // The reference is taken before the move, since the unique_ptr is empty afterwards. It stays
    // valid because only ownership passes to the renderer, not the object's address.
    template <typename Feature>
    Feature& Add() {
        auto feature = std::make_unique<Feature>();
        Feature& out = *feature;
        asset->GetRenderer(0)->AddFeature(std::move(feature));
        return out;
    }
    // Without an argument the main camera is rendered. Exactly one camera is passed, so each call
    // leaves a frame for that camera alone.
    void Render(engine::Camera* which = nullptr) {
        std::vector<engine::Camera*> cameras{which != nullptr ? which : camera};
        engine::PipelineHost::RenderCameras(cameras);
    }
    // Marks RGFloat as unsupported by setting its bit in the mask, which makes the plain pass run
    // in place of the variance pass. Set receives a fresh SystemFacts, so facts given earlier are
    // replaced by defaults.
    void WithoutFloatTargets(bool reversedDepth = false) {
        engine::SystemFacts facts;
        facts.unsupportedRenderTextureFormats =
            1u << static_cast<unsigned>(engine::RenderTextureFormat::RGFloat);
        facts.usesReversedZBuffer = reversedDepth;
        engine::SystemInfo::Set(facts);
    }
    // Names of the passes that executed for the camera, once each, in order.
    std::vector<std::string> ExecutedPasses(engine::Camera* which = nullptr) const {
        std::vector<std::string> out;
        const auto& frame = engine::PipelineHost::LastFrame();
        const engine::CameraRecord* record = frame.Find(which != nullptr ? which : camera);
        // A camera that is absent from the last frame gives an empty list, the same result as a
        // camera for which no pass ran.
        if (record == nullptr) return out;
        for (const engine::PassRecord& p : frame.PassesOf(*record)) {
            // The label joins event and name, as in "100 VSM Shadowmap", so a comparison also
            // checks when the pass runs. Repeated labels are dropped and the first position is
            // kept.
            std::string label = std::to_string(p.event) + " " + std::string(p.passName);
            if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(std::move(label));
        }
        return out;
    }
    // The results point into the frame record, so read them before the next Render.
    std::vector<const engine::FrameOp*> Ops(engine::CommandKind kind, engine::Camera* which = nullptr) const {
        std::vector<const engine::FrameOp*> out;
        const auto& frame = engine::PipelineHost::LastFrame();
        const engine::CameraRecord* record = frame.Find(which != nullptr ? which : camera);
        if (record == nullptr) return out;
        for (const engine::PassRecord& p : frame.PassesOf(*record))
            for (const engine::FrameOp& op : frame.OpsOf(p))
                if (op.kind == kind) out.push_back(&op);
        return out;
    }
    // "source -> target pass" of every blit.
    std::vector<std::string> Blits() const {
        std::vector<std::string> out;
        for (const engine::FrameOp* op : Ops(engine::CommandKind::Blit))
            out.push_back(std::string(op->source) + " -> " + std::string(op->target) + " " +
                          std::to_string(op->pass));
        return out;
    }
    // Points inside the light's box land between 0 and 1 on each axis. The division by w also
    // covers a matrix with perspective.
    glm::vec3 ToShadow(glm::vec3 world) const {
        const glm::vec4 p =
            engine::Shader::GetGlobalMatrix("_QV_MainLightWorldToShadow") * glm::vec4(world, 1.0f);
        return glm::vec3(p) / p.w;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    engine::Player player;
    engine::LogCapture log;
    std::shared_ptr<engine::PipelineAsset> asset;
    // These pointers are null until SetUp fills them and own nothing.
    engine::Camera* camera = nullptr;
    engine::Light* light = nullptr;
    ShadowMapVirtualCamera* lightCamera = nullptr;
};

// Compares each component on its own. A tolerance of 0 demands equality, and a NaN component fails
// because its comparison is false.
MATCHER_P2(Vec4Near, expected, tolerance, "") {
    return glm::all(glm::lessThanEqual(glm::abs(arg - expected), glm::vec4(tolerance)));
}
MATCHER_P2(Vec3Near, expected, tolerance, "") {
    return glm::all(glm::lessThanEqual(glm::abs(arg - expected), glm::vec3(tolerance)));
}

}  // namespace QV::NR::test
