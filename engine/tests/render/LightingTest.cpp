// The recorded lighting values: lightmaps, fog, volume parameters, property ids and the SH index rule.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Player.h"
#include "engine/render/Lighting.h"
#include "engine/render/Rendering.h"

namespace engine {
namespace {

TEST(LightingTest, KeepsWhatTheClientInstalls) {
    Player player;
    // These settings are static, so the reset gives the install count below a known start of 0.
    LightmapSettings::Reset();
    auto colour = std::make_unique<Texture>(2, 2, "colour");
    LightmapSettings::SetLightmaps({{colour.get(), nullptr}, {}});
    LightmapSettings::SetMode(LightmapsMode::CombinedDirectional);
    ASSERT_EQ(2u, LightmapSettings::Lightmaps().size());
    EXPECT_EQ(colour.get(), LightmapSettings::Lightmaps()[0].lightmapColor.Get());
    EXPECT_EQ(nullptr, LightmapSettings::Lightmaps()[1].lightmapDir.Get());
    // SetLightmaps and SetMode together count as one install.
    EXPECT_EQ(1, LightmapSettings::InstallCount());
    // Freeing the texture empties the reference inside the entry; the entry itself stays in the
    // list.
    colour.reset();
    EXPECT_EQ(nullptr, LightmapSettings::Lightmaps()[0].lightmapColor.Get()) << "held weakly";
    LightmapSettings::Reset();
    EXPECT_EQ(LightmapsMode::NonDirectional, LightmapSettings::Mode());

    FogSettings fog;
    fog.fog = true;
    fog.fogMode = FogMode::Linear;
    fog.fogEndDistance = 80.0f;
    RenderSettings::SetFog(fog);
    EXPECT_TRUE(RenderSettings::Fog().fog);
    EXPECT_EQ(80.0f, RenderSettings::Fog().fogEndDistance);
    RenderSettings::Reset();
    EXPECT_FALSE(RenderSettings::Fog().fog);
}

TEST(LightingTest, VolumeProfilesAndPropertyIds) {
    VolumeProfile profile;
    EXPECT_EQ(nullptr, profile.Get("Bloom"));
    VolumeComponent& bloom = profile.Add("Bloom");
    // FindParameter just looks and returns null for a missing name, whereas Parameter below
    // creates the entry on first use.
    EXPECT_EQ(nullptr, bloom.FindParameter("lutTexture"));
    bloom.Parameter("lutTexture").overrideState = true;
    // Reading back through the profile shows that Add returned a reference to the stored
    // component, not to a copy.
    EXPECT_TRUE(profile.Get("Bloom")->FindParameter("lutTexture")->overrideState);

    const int id = Shader::PropertyToID("QV_Lighting_Test");
    EXPECT_GT(id, 0);
    EXPECT_EQ(id, Shader::PropertyToID("QV_Lighting_Test"));
    EXPECT_NE(id, Shader::PropertyToID("QV_Lighting_Test2"));
    EXPECT_EQ("QV_Lighting_Test", Shader::PropertyName(id));
    // Ids start above 0, so 0 belongs to no property and gives an empty name.
    EXPECT_EQ("", Shader::PropertyName(0));
    Shader::SetGlobalFloat(id, 0.25f);
    // Set by id and read by name: both reach the same global value.
    EXPECT_EQ(0.25f, Shader::GetGlobalFloat("QV_Lighting_Test"));

    SphericalHarmonicsL2 sh;
    sh(2, 8) = 5.0f;
    sh(1, 0) = 3.0f;
    // The index is channel * 9 + coefficient: 2 * 9 + 8 = 26, and 1 * 9 + 0 = 9 for the next
    // check.
    EXPECT_EQ(5.0f, sh.coefficients[26]);
    EXPECT_EQ(3.0f, sh.coefficients[9]);
}

}  // namespace
}  // namespace engine
