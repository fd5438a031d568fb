#pragma once
// A test component for the drop-down list: when created it optionally builds the page root, puts a copy of a
// page template into the normal layer, takes the drop-down list below it and fills it with groupCount groups
// of listCount items; its on-screen button "重置列表" fills it again. The button is kept as a record (where
// it is, what it says), never drawn; PressReset is what a press does.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace QV::UIFramework {

class LoopDropDownList;

class LoopDropDownExample : public engine::Component {
  public:
    struct Button {
        float x = 50, y = 20, width = 100, height = 50;
        std::string label = "重置列表";
    };

    bool initPageRoot = true;
    engine::Ref<engine::Node> pagePrefab;
    int groupCount = 5;
    int listCount = 10;

    const Button& ResetButton() const { return button_; }
    void PressReset() { Fill(); }
    LoopDropDownList* List() const;

    void OnCreate() override;

  private:
    void Fill();

    Button button_;
    engine::Ref<engine::Node> page_;
};

QV_DESCRIBE(LoopDropDownExample, initPageRoot, pagePrefab, groupCount, listCount)

}  // namespace QV::UIFramework
