#pragma once
// Delayed calls by name on a component, in real time (or, with InvokeScaled, in game time): a call runs once
// after its delay in real seconds, whatever the time scale (a paused game still gets it), unless it is
// cancelled by name first. The calls are routines of their host, so destroying the host or stopping all its
// routines drops them as well.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Component;

// Runs `call` once at the first routine pass after `delaySeconds` of real time. Several calls of one name may
// be pending at once. Main thread only.
void Invoke(Component& host, std::string name, double delaySeconds, std::function<void()> call);
// The same in scaled game time: the delay counts frame time × time scale, so a paused game never gets it.
void InvokeScaled(Component& host, std::string name, double delaySeconds, std::function<void()> call);
// Drops every pending call of that name on the host; a call that is running finishes.
void CancelInvoke(Component& host, std::string_view name);
// True while a call of that name on the host has not run yet.
bool IsInvoking(const Component& host, std::string_view name);

}  // namespace engine
