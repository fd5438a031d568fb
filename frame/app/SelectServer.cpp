/*
 * Restores the remembered server into the drop-down; both waking and later choices store the id
 * through SwitchServer.
 */
#include "frame/app/SelectServer.h"

#include <algorithm>
#include <string>

#include "engine/content/Prefs.h"
#include "engine/core/Node.h"
#include "engine/ui/Dropdown.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

void SelectServer::OnCreate() {
    engine::Dropdown* dropdown = GetNode()->GetComponent<engine::Dropdown>();
    if (dropdown == nullptr) return;
    const int stored = engine::Prefs::GetInt(kServerIdPreference, 0);
    int index = dropdown->value;
    // The preference holds an id, not an index: with the default list, a stored 51 selects index
    // 3, while the fallback 0 matches nothing and keeps the drop-down's own index.
    const auto found = std::find(serverList.begin(), serverList.end(), stored);
    if (found != serverList.end()) index = static_cast<int>(found - serverList.begin());
    dropdown->SetValue(index);
    SwitchServer(index);
}

void SelectServer::SwitchServer(int index) {
    if (index < 0 || static_cast<size_t>(index) >= serverList.size()) {
        QVLog::Warning("[SelectServer] no server at index " + std::to_string(index));
        return;
    }
    engine::Prefs::SetInt(kServerIdPreference, serverList[static_cast<size_t>(index)]);
}

}  // namespace QV::NR
