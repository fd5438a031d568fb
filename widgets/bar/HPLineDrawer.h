#pragma once
// Feeds the split-line width and the shown percent to its own copy of a health-bar image's material.
// Outside any namespace, as scripts name it.

#include <memory>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {
class Material;
}

class HPLineDrawer : public engine::Component {
  public:
    HPLineDrawer();
    ~HPLineDrawer() override;

    static constexpr std::string_view GapProperty = "PerSplitWidth";
    static constexpr std::string_view ShowPercentProperty = "ShowPercent";

    engine::Ref<engine::Material> m_Material;      // the source, set in the template
    std::unique_ptr<engine::Material> m_Instance;  // its copy, given to the image on the same object

    void SetGap(float gap);
    void SetPercent(float percent);

    void OnCreate() override;
    void OnDestroy() override;

  protected:
    // Writes a float on the copy (nothing before the drawer is created).
    void SetInstanceFloat(std::string_view name, float value);
};
QV_DESCRIBE_EMPTY(HPLineDrawer)
