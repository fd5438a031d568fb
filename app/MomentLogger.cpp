/*
 * Logs a line for the component's life-cycle calls, each carrying the node's name so that several
 * instances can be told apart. Updates are counted and thinned out.
 */
#include "app/MomentLogger.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace app {

void MomentLogger::Write(const std::string& moment) const {
    engine::Log::Info("[MomentLogger] " + GetNode()->Name() + " " + moment);
}

void MomentLogger::OnCreate() { Write("create"); }
void MomentLogger::OnEnable() { Write("enable"); }
void MomentLogger::OnStart() { Write("start"); }

void MomentLogger::OnUpdate() {
    ++updates_;
    // With updateEvery at 3, updates 1, 3, 6 and 9 are logged. Testing for a positive value first
    // keeps 0 away from the modulo, which would divide by zero.
    if (updates_ == 1 || (updateEvery > 0 && updates_ % updateEvery == 0))
        Write("update " + std::to_string(updates_) + " at frame " + std::to_string(engine::Time::FrameCount()));
}

void MomentLogger::OnDisable() { Write("disable"); }
void MomentLogger::OnDestroy() { Write("destroy"); }
void MomentLogger::OnPause(bool paused) { Write(paused ? "pause" : "resume"); }
void MomentLogger::OnFocus(bool focused) { Write(focused ? "focus" : "blur"); }
void MomentLogger::OnQuit() { Write("quit"); }

}  // namespace app
