#pragma once
// Whether a skill-editor host is running (SkillEditorMain.CheckSkillEditorMain of the presentation
// subsystem, which installs the check at start-up). False until installed. Main thread only.

#include <functional>

namespace QV {

class SkillEditorHook {
  public:
    SkillEditorHook() = delete;
    static bool CheckSkillEditorMain() { return Check() && Check()(); }
    // Empty uninstalls.
    static void Install(std::function<bool()> check) { Check() = std::move(check); }

  private:
    static std::function<bool()>& Check() {
        static std::function<bool()> check;
        return check;
    }
};

}  // namespace QV
