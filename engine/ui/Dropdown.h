#pragma once
// A drop-down list of the interface toolkit, as a record: its option texts and the selected index.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class Dropdown : public Component {
  public:
    std::vector<std::string> options;
    int value = 0;  // index into options

    // Selects index, kept inside the options (0 while there are none).
    void SetValue(int index) {
        const int last = static_cast<int>(options.size()) - 1;
        value = index < 0 || last < 0 ? 0 : (index > last ? last : index);
    }
};

QV_DESCRIBE(Dropdown, options, value)

}  // namespace engine
