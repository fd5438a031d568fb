#pragma once
// One row of the developer command panel: up to four typed input fields and a button. Rows only grow: inputs
// are added one by one and never removed. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class Button;
class RichInputField;
}  // namespace engine

namespace QV::NR {

class DebugItem : public engine::Component {
  public:
    enum class InputType { Default = 0, Integer = 1, Float = 2 };
    static constexpr int kMaxArgs = 4;

    std::vector<engine::Ref<engine::RichInputField>> args;  // four
    engine::Ref<engine::Button> btn;
    int countOfArg = 0;
    engine::Ref<engine::Animator> anim;

    void AddArg(const std::string& tip, InputType type);
    // Past the inputs in use: logged, and the field's text still returned.
    std::string GetString(int index) const;
    // A text that does not parse whole: logged, 0.
    int GetInt(int index) const;
    float GetFloat(int index) const;
    void SetOnClickListener(const std::string& name, std::function<void()> action);
    void PlayEnterAnim();

    void OnCreate() override;
};
QV_DESCRIBE(DebugItem, args, btn)

}  // namespace QV::NR
