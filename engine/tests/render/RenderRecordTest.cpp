// The headless drawing record: temporary render textures, the render log, renderers' own materials and the
// global shader values.
#include <gtest/gtest.h>

#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

TEST(RenderTexturePoolTest, AFreeTextureOfTheSameKindIsReusedAndOthersAreNew) {
    // Counts are compared with this starting value, so textures that other tests still hold do not
    // matter.
    const int before = RenderTexture::TemporaryInUseCount();
    RenderTexture* a = RenderTexture::GetTemporary(64, 32, 16, RenderTextureFormat::ARGB32);
    EXPECT_EQ(64, a->Width());
    EXPECT_EQ(16, a->DepthBits());
    EXPECT_EQ(RenderTextureFormat::ARGB32, a->Format());
    EXPECT_TRUE(a->IsTemporaryInUse());
    // Another one while a is taken, and one of another kind.
    RenderTexture* b = RenderTexture::GetTemporary(64, 32, 16, RenderTextureFormat::ARGB32);
    // Only the depth bits differ from a, 0 against 16, so depth is part of what makes two textures
    // the same kind.
    RenderTexture* c = RenderTexture::GetTemporary(64, 32, 0, RenderTextureFormat::ARGB32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(before + 3, RenderTexture::TemporaryInUseCount());

    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(a);        // twice: once counted
    RenderTexture::ReleaseTemporary(nullptr);  // ignored
    EXPECT_FALSE(a->IsTemporaryInUse());
    EXPECT_EQ(before + 2, RenderTexture::TemporaryInUseCount());
    // Of the two textures of this kind only a is free, since b is still taken, so the pool has to
    // hand back a itself. The result need not be kept: the loop below releases it through a.
    EXPECT_EQ(a, RenderTexture::GetTemporary(64, 32, 16, RenderTextureFormat::ARGB32));
    for (RenderTexture* t : {a, b, c}) RenderTexture::ReleaseTemporary(t);
    EXPECT_EQ(before, RenderTexture::TemporaryInUseCount());
}

TEST(RenderLogTest, RecordsCameraRendersBlitsAndScreenReadsInOrder) {
    Player player;
    RenderLog::Clear();
    Node* node = Node::Create("camera");
    node->GetTransform().SetPosition({1, 2, 3});
    auto* camera = node->AddComponent<Camera>();
    RenderTexture target(32, 32, 16);
    camera->SetTargetTexture(&target);
    camera->SetDepth(-100.0f);
    // A disabled camera can still be rendered by hand. The call is logged like any other and
    // carries the disabled state with it.
    camera->SetEnabled(false);
    camera->Render();

    Texture screen(32, 32, TextureFormat::RGB24, false);
    screen.ReadPixels({0, 0, 32, 32}, 0, 0);
    // Apply adds no entry to the log, it only raises the texture's own counter. That is why the
    // size below is 4: one camera render, one screen read and two blits.
    screen.Apply(false);
    Material pass("pass");
    Graphics::Blit(&screen, &target, &pass, 2);
    // With no material given, the entry holds a null material and pass -1, which sets it apart
    // from a blit that names pass 0 of a material.
    Graphics::Blit(&target, nullptr);

    const auto& calls = RenderLog::Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(RenderCall::Kind::CameraRender, calls[0].kind);
    EXPECT_EQ(camera, calls[0].camera.Get());
    EXPECT_FALSE(calls[0].cameraEnabled);
    EXPECT_EQ(-100.0f, calls[0].cameraDepth);
    // The recorded matrices are compared with the camera's present ones. This works because
    // nothing moves the camera or changes its projection after Render; a change in between would
    // need the matrices saved first.
    EXPECT_EQ(camera->WorldToCameraMatrix(), calls[0].view);
    EXPECT_EQ(camera->ProjectionMatrix(), calls[0].projection);
    EXPECT_EQ(&target, calls[0].target.Get());
    EXPECT_EQ(RenderCall::Kind::ScreenRead, calls[1].kind);
    EXPECT_EQ(nullptr, calls[1].target.Get());  // the screen
    EXPECT_EQ(&screen, calls[1].into.Get());
    EXPECT_EQ((Rect{0, 0, 32, 32}), calls[1].rect);
    EXPECT_EQ(1, screen.ApplyCount());
    EXPECT_EQ(RenderCall::Kind::Blit, calls[2].kind);
    EXPECT_EQ(&screen, calls[2].source.Get());
    EXPECT_EQ(&pass, calls[2].material.Get());
    EXPECT_EQ(2, calls[2].pass);
    EXPECT_EQ(nullptr, calls[3].material.Get());
    EXPECT_EQ(-1, calls[3].pass);
    RenderLog::Clear();
    EXPECT_TRUE(RenderLog::Calls().empty());
}

TEST(RendererMaterialsTest, OwnCopiesAreMadeOnFirstReadAndAgainAfterTheReaderDestroysThem) {
    Player player;
    Material shared("shared");
    shared.SetColor({1, 1, 1, 0.5f});
    Material trail("trail");
    auto* renderer = Node::Create("fx")->AddComponent<ParticleSystemRenderer>();
    EXPECT_TRUE(renderer->Materials().empty());  // nothing shared: nothing copied
    renderer->SetSharedMaterial(&shared);
    renderer->SetSharedTrailMaterial(&trail);

    // The first read makes the renderer's own copy of the shared material, and the copy starts
    // with the shared values, here alpha 0.5.
    Material* own = renderer->GetMaterial();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(&shared, own);
    EXPECT_EQ(0.5f, own->Color().a);
    // The list holds the main copy alone, although a shared trail material is set as well. The
    // trail copy is reached through TrailMaterial.
    EXPECT_EQ((std::vector<Material*>{own}), renderer->Materials());  // the same copy on later reads
    EXPECT_EQ(&shared, renderer->SharedMaterial());
    // Writing 0.1 to the copy must leave the shared alpha at 0.5, or every renderer using that
    // material would change with this one.
    own->SetColor({1, 1, 1, 0.1f});
    EXPECT_EQ(0.5f, shared.Color().a);

    Material* ownTrail = renderer->TrailMaterial();
    ASSERT_NE(nullptr, ownTrail);
    EXPECT_NE(&trail, ownTrail);
    EXPECT_NE(own, ownTrail);

    // The weak reference is taken while the copy is alive, so that its turning false afterwards
    // shows the destruction.
    const Ref<Material> gone(own);
    own->DestroyAsset();
    EXPECT_FALSE(gone);
    // The renderer must notice that its copy is gone and make another one from the shared
    // material. Handing out the stored pointer again would give the caller a destroyed material.
    // The trail copy is tracked separately and stays the same object.
    Material* fresh = renderer->GetMaterial();
    EXPECT_NE(nullptr, fresh);
    EXPECT_FALSE(fresh->IsDestroyed());
    EXPECT_EQ(ownTrail, renderer->TrailMaterial());
}

TEST(ShaderGlobalsTest, VectorsTexturesAndKeywordsSitBesideTheFloats) {
    // A vector that was never set reads as zeros and is not an error.
    EXPECT_EQ(glm::vec4(0.0f), Shader::GetGlobalVector("_Never"));
    Shader::SetGlobalVector("_CanvasSize", {720, 1280, 0, 0});
    EXPECT_EQ(glm::vec4(720, 1280, 0, 0), Shader::GetGlobalVector("_CanvasSize"));
    {
        // The inner block ends the texture's life before the next read, while the global entry for
        // it is still set.
        Texture lut(4, 4);
        Shader::SetGlobalTexture("_Lut", &lut);
        EXPECT_EQ(&lut, Shader::GetGlobalTexture("_Lut"));
    }
    EXPECT_EQ(nullptr, Shader::GetGlobalTexture("_Lut"));  // destroyed: held weakly
    EXPECT_FALSE(Shader::IsKeywordEnabled("_FEATURE"));
    Shader::EnableKeyword("_FEATURE");
    EXPECT_TRUE(Shader::IsKeywordEnabled("_FEATURE"));
    Shader::DisableKeyword("_FEATURE");
    EXPECT_FALSE(Shader::IsKeywordEnabled("_FEATURE"));
}

}  // namespace
}  // namespace engine
