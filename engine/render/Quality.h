#pragma once
// The quality table's current entry and the render pipeline's render scale. Nothing is drawn: the values are
// only kept for whoever reads them. Main thread only.

namespace engine {

class QualitySettings {
  public:
    // An index into the project's quality table; 0 at start.
    static int GetQualityLevel() { return level_; }
    static void SetQualityLevel(int index) { level_ = index < 0 ? 0 : index; }

  private:
    static inline int level_ = 0;
};

class RenderPipeline {
  public:
    // Fraction of the screen size the scene is drawn at; 1 at start.
    static float RenderScale() { return renderScale_; }
    static void SetRenderScale(float scale) { renderScale_ = scale; }

  private:
    static inline float renderScale_ = 1.0f;
};

}  // namespace engine
