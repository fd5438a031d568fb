#pragma once
// What kind of build this is. Developer builds (the CMake option QV_DEVELOPER_BUILD: on in the dev, ci and
// tsan presets, off in release) carry the developer-only features; each of them asks here, and nowhere else,
// so that a test can flip the switch either way. Any thread.

namespace engine {

class Build {
  public:
    static bool IsDeveloper();
    // Tests only: behave as the other kind of build until set back.
    static void SetDeveloper(bool developer);
};

}  // namespace engine
