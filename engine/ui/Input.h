#pragma once
// The frame's pointer state: the primary button (0) going down or up in this frame, the pointer's position in
// screen pixels and the touches. Nothing reads a device here: tests and the player set it. Main thread only.

#include <cstdint>

#include <glm/vec2.hpp>

#include "engine/core/Time.h"

namespace engine {

class Input {
  public:
    // True in the frame in which the button went down (or up); only button 0 is kept.
    static bool GetMouseButtonDown(int button) { return button == 0 && downFrame_ == Time::FrameCount(); }
    static bool GetMouseButtonUp(int button) { return button == 0 && upFrame_ == Time::FrameCount(); }
    static bool GetMouseButton(int button) { return button == 0 && held_; }
    static glm::vec2 MousePosition() { return position_; }
    static int TouchCount() { return touchCount_; }

    // Marks the button down (or up) in the frame about to run (Time::FrameCount() + 1), at a position.
    static void PressNextFrame(glm::vec2 position) {
        position_ = position;
        held_ = true;
        downFrame_ = Time::FrameCount() + 1;
    }
    static void ReleaseNextFrame() {
        held_ = false;
        upFrame_ = Time::FrameCount() + 1;
    }
    // The same for the frame that runs now, before its updates read the state (a frame-start service).
    static void PressThisFrame(glm::vec2 position) {
        position_ = position;
        held_ = true;
        downFrame_ = Time::FrameCount();
    }
    static void ReleaseThisFrame(glm::vec2 position) {
        position_ = position;
        held_ = false;
        upFrame_ = Time::FrameCount();
    }
    static void SetMousePosition(glm::vec2 position) { position_ = position; }
    static void SetTouchCount(int count) { touchCount_ = count < 0 ? 0 : count; }
    static void Reset() {
        held_ = false;
        downFrame_ = upFrame_ = -1;
        position_ = {};
        touchCount_ = 0;
    }

  private:
    static inline bool held_ = false;
    static inline int64_t downFrame_ = -1;
    static inline int64_t upFrame_ = -1;
    static inline glm::vec2 position_{0.0f};
    static inline int touchCount_ = 0;
};

}  // namespace engine
