#pragma once
// Developer server picker on a drop-down list: remembers the chosen server id in the preference "serverid".

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV::NR {

class SelectServer : public engine::Component {
  public:
    static constexpr std::string_view kServerIdPreference = "serverid";

    // The drop-down's entries, by index.
    std::vector<int32_t> serverList{1, 2, 6, 51, 23, 5, 10000, 10001, -1};

    // On waking: selects the entry of the stored id (the drop-down's own index when none matches) and
    // stores that entry's id. Nothing without an engine::Dropdown on the same node.
    void OnCreate() override;
    // Stores serverList[index] as "serverid"; an index outside the list is ignored (warned). Meant for the
    // drop-down's value-changed event.
    void SwitchServer(int index);
};

QV_DESCRIBE(SelectServer, serverList)

}  // namespace QV::NR
