#pragma once
// The skill time scale, read by the battle presentation, and the unscaled time handed to shaders.

namespace QV {

class TimeScaleManager {
  public:
    static float SkillTimeScale() { return s_scale; }
    static void SetSkillTimeScale(float scale) { s_scale = scale; }
    // Global shader float "UnscaleTime": 0 when reset, else the unscaled seconds since start-up.
    static void SetShaderUnscaleTime(bool reset);

  private:
    static inline float s_scale = 1.0f;
};

}  // namespace QV
