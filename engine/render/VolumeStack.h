#pragma once
// The blend of the post-processing volumes one camera sees: every registered component type at its
// defaults, then the enabled global volumes whose layer is in the camera's volume mask, in ascending
// priority, each overridden parameter moved towards the volume's value by its weight. The pipeline updates
// the stack before a camera's passes run; passes read it while they execute. Main thread only.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Lighting.h"

namespace engine {

class VolumeStack {
  public:
    // The stack's component of that type, made (at its defaults) on first use. Its active flag is set when
    // an active component of an included volume went into it.
    VolumeComponent& Get(std::string_view typeName);
    const VolumeComponent* Find(std::string_view typeName) const;

    // Resets every component, then blends the volumes (see the header).
    void Update(int volumeLayerMask, std::span<Volume* const> volumes);

  private:
    std::map<std::string, std::unique_ptr<VolumeComponent>, std::less<>> components_;
    std::vector<Volume*> order_;  // kept between updates so a steady frame allocates nothing
    size_t registeredCount_ = 0;
};

class VolumeManager {
  public:
    // The stack of the camera being rendered.
    static VolumeStack& CurrentStack();
};

}  // namespace engine
