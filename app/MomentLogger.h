#pragma once
// A component of the sample's first scene that logs its moments, so a run shows the frame loop at work.

#include <string>

#include "engine/Component.h"
#include "engine/Describe.h"

namespace app {

class MomentLogger : public engine::Component {
public:
    // Frames between two update lines; 0 logs only the first update.
    int updateEvery = 0;

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPause(bool paused) override;
    void OnFocus(bool focused) override;
    void OnQuit() override;

private:
    void Write(const std::string& moment) const;
    long updates_ = 0;
};

QV_DESCRIBE(MomentLogger, updateEvery)

}  // namespace app
