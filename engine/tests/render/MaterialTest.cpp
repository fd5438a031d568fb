/*
 * Materials keep float, vector, texture and keyword values by name, and a renderer can carry a
 * property block beside its shared material. The tests copy a material or a block, change one
 * side, and check that the other keeps its values. They also pin down what unset or freed values
 * read as.
 */
#include "engine/render/Material.h"

#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

TEST(MaterialTest, ACopyStartsEqualAndThenGoesItsOwnWay) {
    Texture albedo(4, 4);
    Material source("ui gray", "UI/Gray");
    source.SetFloat("_Gray", 1.0f);
    source.SetVector("_Offset", {1, 2, 3, 4});
    source.SetTexture("_MainTex", &albedo);
    source.SetColor({0.5f, 0.5f, 0.5f, 1});
    source.EnableKeyword("GRAY_ON");

    Material copy(source);
    // Equal contents do not mean the same identity: the copy gets an id of its own.
    EXPECT_NE(source.InstanceId(), copy.InstanceId());
    EXPECT_EQ("ui gray", copy.Name());
    EXPECT_EQ("UI/Gray", copy.ShaderName());
    EXPECT_EQ(Material::kTypeName, copy.TypeName());
    EXPECT_EQ(1.0f, copy.GetFloat("_Gray"));
    EXPECT_EQ(glm::vec4(1, 2, 3, 4), copy.GetVector("_Offset"));
    EXPECT_EQ(&albedo, copy.GetTexture("_MainTex"));
    EXPECT_EQ(glm::vec4(0.5f, 0.5f, 0.5f, 1), copy.Color());
    EXPECT_TRUE(copy.IsKeywordEnabled("GRAY_ON"));

    // Changes go to the copy and are checked on the source, so shared storage between the two
    // would show here.
    copy.SetFloat("_Gray", 0.0f);
    copy.DisableKeyword("GRAY_ON");
    EXPECT_EQ(1.0f, source.GetFloat("_Gray"));
    EXPECT_TRUE(source.IsKeywordEnabled("GRAY_ON"));
    EXPECT_FALSE(copy.IsKeywordEnabled("GRAY_ON"));
}

TEST(MaterialTest, UnsetPropertiesReadAsZeroAndTheColourAsWhite) {
    Material m;
    EXPECT_EQ(0.0f, m.GetFloat("_Gray"));
    EXPECT_EQ(glm::vec4(0.0f), m.GetVector("_Offset"));
    EXPECT_EQ(nullptr, m.GetTexture("_MainTex"));
    EXPECT_EQ(glm::vec4(1.0f), m.Color());
    // A float that reads 0 may be unset or set to 0; HasProperty tells the two apart, as the next
    // two lines show.
    EXPECT_FALSE(m.HasProperty("_Gray"));
    m.SetFloat("_Gray", 0.0f);
    EXPECT_TRUE(m.HasProperty("_Gray"));

    auto texture = std::make_unique<Texture>(1, 1);
    m.SetTexture("_MainTex", texture.get());
    // The material does not own its textures, so whoever sets one must keep it alive for as long
    // as it is needed.
    texture.reset();
    EXPECT_EQ(nullptr, m.GetTexture("_MainTex")) << "a freed texture reads as none";
}

TEST(MaterialTest, RendererKeepsACopyOfItsPropertyBlockAndItsSharedMaterial) {
    Player player;
    Renderer* renderer = Node::Create("mesh")->AddComponent<MeshRenderer>();
    Material shared("m", "Lit");
    renderer->SetSharedMaterial(&shared);
    EXPECT_EQ(&shared, renderer->SharedMaterial());
    EXPECT_FALSE(renderer->HasPropertyBlock());

    Texture icon(2, 2);
    MaterialPropertyBlock block;
    // Copies the renderer's block into the argument; with none set, the result is an empty block.
    renderer->GetPropertyBlock(block);
    EXPECT_TRUE(block.IsEmpty());
    block.SetTexture("_BaseMap", &icon);
    EXPECT_FALSE(renderer->HasPropertyBlock()) << "set on the renderer only by SetPropertyBlock";
    renderer->SetPropertyBlock(block);
    // Clearing the local block after handing it over shows that the renderer stored a copy: the
    // icon is still read back below.
    block.Clear();
    MaterialPropertyBlock read;
    renderer->GetPropertyBlock(read);
    EXPECT_EQ(&icon, read.GetTexture("_BaseMap"));
    EXPECT_EQ(nullptr, shared.GetTexture("_BaseMap")) << "the block leaves the material alone";
    // Setting an empty block is the way to remove one.
    renderer->SetPropertyBlock(MaterialPropertyBlock());
    EXPECT_FALSE(renderer->HasPropertyBlock());
}

}  // namespace
}  // namespace engine
