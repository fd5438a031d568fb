// Meshes by name and what a node draws: a stored mesh loads as a Mesh, a template's mesh filter names it,
// and a renderer holds one material per sub-mesh with its shared material first.

#include "engine/render/Mesh.h"

#include <gtest/gtest.h>

#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/Template.h"
#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/TextureAsset.h"
#include "tools/testsupport/TempFolder.h"

namespace engine {
namespace {

TEST(MeshTest, StoredMeshesLoadByNameIntoTheFiltersOfTemplatesAndCopies) {
    Player player;
    // The template names its components by text, so the engine's component types are registered
    // before it is instantiated.
    RegisterEngineComponents();
    testsupport::TempFolder folder;
    BundleWriter writer("props.bundle");
    // Two filters on one node: the first names a mesh, the second names a material where a mesh is
    // expected.
    ASSERT_TRUE(writer.AddAsset("props/rock.template.json", "template", R"({"name": "rock", "components": [
        {"type": "MeshFilter", "fields": {"sharedMesh": {"asset": "props/rock.mesh"}}},
        {"type": "MeshFilter", "fields": {"sharedMesh": {"asset": "props/rock.mat"}}}]})"));
    ASSERT_TRUE(writer.AddAsset("props/rock.mesh", Mesh::kTypeName, "vertices"));
    ASSERT_TRUE(writer.AddAsset("props/rock.mat", Material::kTypeName, "Lit"));
    ASSERT_TRUE(writer.WriteToFile(folder.Path() / "props.bundle"));
    const Ref<Bundle> bundle = Bundle::LoadFromFile(folder.Path() / "props.bundle");
    ASSERT_TRUE(bundle);

    // LoadAsset returns a general object reference, so the cast checks that the stored type name
    // produced a Mesh.
    auto* mesh = dynamic_cast<Mesh*>(bundle->LoadAsset("props/rock.mesh").Get());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ("vertices", mesh->Bytes());
    Node* rock = TemplateAssets::Instantiate(bundle->LoadAsset("props/rock.template.json").Get());
    ASSERT_NE(nullptr, rock);
    // The list is built before the loop starts, so the copy is taken from the finished node. Both
    // nodes must point to the one loaded mesh, not to duplicates of it.
    for (Node* node : {rock, Instantiate(*rock)}) {
        const auto filters = node->GetComponents<MeshFilter>();
        ASSERT_EQ(2u, filters.size());
        EXPECT_EQ(mesh, filters[0]->SharedMesh());
        EXPECT_EQ(nullptr, filters[1]->SharedMesh()) << "a material is no mesh";
    }
    // Passing true destroys the loaded assets as well. The filter holds its mesh weakly, so it
    // then reads null instead of a dangling pointer.
    bundle->Unload(true);
    EXPECT_EQ(nullptr, rock->GetComponent<MeshFilter>()->SharedMesh()) << "an unloaded mesh reads as none";
    // The template registry is static and would otherwise carry this test's entries into the next
    // one.
    TemplateAssets::Clear();
}

TEST(MeshTest, RendererMaterialsListStartsWithTheSharedMaterial) {
    Player player;
    Renderer* renderer = Node::Create("mesh")->AddComponent<MeshRenderer>();
    Material a("a", "Lit"), b("b", "Lit"), c("c", "Lit");
    EXPECT_TRUE(renderer->SharedMaterials().empty());
    renderer->SetSharedMaterial(&a);
    EXPECT_EQ(std::vector<Material*>{&a}, renderer->SharedMaterials());

    renderer->SetSharedMaterials({&b, &c});
    EXPECT_EQ(&b, renderer->SharedMaterial());
    // Replaces slot 0 and leaves the rest alone: {b, c} becomes {a, c}.
    renderer->SetSharedMaterial(&a);
    EXPECT_EQ((std::vector<Material*>{&a, &c}), renderer->SharedMaterials()) << "only the first is replaced";
    {
        Material gone("gone", "Lit");
        renderer->SetSharedMaterials({&gone, &b});
    }
    EXPECT_EQ((std::vector<Material*>{nullptr, &b}), renderer->SharedMaterials());
    EXPECT_EQ(nullptr, renderer->SharedMaterial());
    // With an empty list there is no first entry, and the shared material reads as null.
    renderer->SetSharedMaterials({});
    EXPECT_EQ(nullptr, renderer->SharedMaterial());
}

TEST(TextureAssetTest, StoredTexturesLoadAtTheirSizeAndTheirSpritesGoWithThem) {
    Player player;
    testsupport::TempFolder folder;
    BundleWriter writer("icons.bundle");
    struct Case {
        const char* path;
        const char* size;
        int width, height;
    };
    // The stored bytes are a size text, not picture data. "64x32" gives 64 by 32; a missing
    // height, a width of 99999 and plain words give 0 by 0.
    const Case cases[] = {
        {"ui/icon.png", "64x32", 64, 32},
        {"ui/half.png", "64x", 0, 0},
        {"ui/huge.png", "99999x1", 0, 0},
        {"ui/words.png", "wide", 0, 0},
    };
    for (const Case& c : cases) ASSERT_TRUE(writer.AddAsset(c.path, TextureAsset::kTypeName, c.size));
    ASSERT_TRUE(writer.WriteToFile(folder.Path() / "icons.bundle"));
    const Ref<Bundle> bundle = Bundle::LoadFromFile(folder.Path() / "icons.bundle");
    ASSERT_TRUE(bundle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto* texture = dynamic_cast<TextureAsset*>(bundle->LoadAsset(c.path).Get());
        // A bad size text does not fail the load: the asset exists, and its texture is just empty.
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.width, texture->GetTexture()->Width());
        EXPECT_EQ(c.height, texture->GetTexture()->Height());
    }
    auto* icon = dynamic_cast<TextureAsset*>(bundle->LoadAsset("ui/icon.png").Get());
    // The pivot is passed as {0, 0}, which differs from the default checked below, so the argument
    // must have been used.
    const Ref<Sprite> sprite = icon->CreateSprite({0, 0, 64, 32}, {0, 0});
    EXPECT_EQ((Rect{0, 0, 64, 32}), sprite->GetRect());
    EXPECT_EQ(glm::vec2(0.0f), sprite->Pivot());
    EXPECT_EQ(icon->GetTexture(), sprite->GetTexture());
    EXPECT_EQ(glm::vec2(0.5f), Sprite("plain", icon->GetTexture(), {0, 0, 1, 1}).Pivot())
        << "the centre by default";
    // The sprite reference is weak. Sprites made by CreateSprite belong to the texture asset, so
    // destroying the asset empties the reference.
    bundle->Unload(true);
    EXPECT_FALSE(sprite) << "unloading the texture takes its sprites";
}

}  // namespace
}  // namespace engine
