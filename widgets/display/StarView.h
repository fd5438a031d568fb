#pragma once
// A star level as up to five copies of a star template in a grid, or, above five, an overflow badge with the
// excess. Level and grey changes are drawn on the next frame, never inside the call.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class GridLayoutGroup;
class Node;
class RichText;
}  // namespace engine

namespace QV::NR {

class CanvasHideAid;

class StarView : public engine::Component {
  public:
    int temp = 0;   // the level last drawn
    int level = 0;  // the level to show; read each frame
    engine::Ref<engine::Node> lowStar;
    engine::Ref<engine::Node> highStar;  // carried for the scripts
    engine::Ref<CanvasHideAid> overflowHide;
    engine::Ref<engine::RichText> overflowText;  // defaults to the first text below overflow
    engine::Ref<engine::Node> content;           // a rectangle with a grid layout group
    engine::Ref<engine::Node> overflow;          // defaults to overflowHide's object
    engine::Ref<engine::GridLayoutGroup> glg;
    bool isGrayDirty = false;
    bool isStarGray = false;

    // The engine's text-anchor numbering, 0 upper left to 8 lower right; nothing without content.
    void SetAlignment(int alignmentType);
    void SetGray(bool isGray) {
        isStarGray = isGray;
        isGrayDirty = true;
    }

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

  private:
    void Clear();
    void Refresh();
    void ApplyGray();
};

QV_DESCRIBE(StarView, temp, level, lowStar, highStar, overflowHide, overflowText, content, overflow,
            isGrayDirty, isStarGray)

}  // namespace QV::NR
