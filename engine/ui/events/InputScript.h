#pragma once
// A pointer script: named blocks of steps (frame, down / move / up, x, y) that a replay plays back frame by
// frame, each block's frames counted from the call that starts it. The text format is in docs/formats.md
// ("Pointer input scripts"); it is read as bounded data: a malformed line fails the whole read with its line
// number. Any thread; the parsed script is a plain value.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

struct InputStep {
    enum class Action { Down, Move, Up };
    int64_t frame = 0;  // frames after the one that started the block: 0 is the next frame
    Action action = Action::Move;
    glm::vec2 position{0.0f};  // screen pixels
    bool operator==(const InputStep&) const = default;
};

class InputScript {
  public:
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr size_t kMaxLineBytes = 256;
    static constexpr size_t kMaxNameBytes = 64;
    static constexpr int64_t kMaxFrame = 1'000'000;
    static constexpr float kMaxCoordinate = 100000.0f;

    struct Error {
        int line = 0;  // 1-based; 0 when the file itself could not be read
        std::string message;
    };

    // Empty with *error set when the text is malformed.
    static std::optional<InputScript> Parse(std::string_view text, Error* error);
    static std::optional<InputScript> Load(const std::filesystem::path& path, Error* error);

    // Null when there is no block of that name.
    const std::vector<InputStep>* Block(const std::string& name) const;
    const std::map<std::string, std::vector<InputStep>>& Blocks() const { return blocks_; }

  private:
    std::map<std::string, std::vector<InputStep>> blocks_;
};

}  // namespace engine
