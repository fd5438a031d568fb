#pragma once
// The screen of the headless player: nothing is drawn, but interfaces lay out against its size in pixels.
// Main thread only.

namespace engine {

class Screen {
  public:
    static int Width() { return width_; }
    static int Height() { return height_; }
    // Sizes below 1 are taken as 1.
    static void SetResolution(int width, int height) {
        width_ = width < 1 ? 1 : width;
        height_ = height < 1 ? 1 : height;
    }

  private:
    static inline int width_ = 1920;
    static inline int height_ = 1080;
};

}  // namespace engine
