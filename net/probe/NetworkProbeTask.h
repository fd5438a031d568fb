#pragma once
// A one-shot network diagnosis, run once per process after the platform SDK has started: resolves the
// login centre's host three ways (system, DNS-over-HTTPS, HTTPDNS), fetches the probe configuration from
// the login centre and, when it enables this device, resolves and checks its HTTP addresses and TCP
// endpoints. Every result goes to the log service as a record; nothing in the client changes.

#include <functional>
#include <string>
#include <vector>

#include "net/probe/ProbeRecords.h"

namespace QV::NetworkProbe {

class NetworkProbeTask {
  public:
    static constexpr long long TicksPerMillisecond = 10000;
    static constexpr float kDefaultTimeoutInSec = 10.0f;

    // The login centre's base address (scheme and host); installed by the platform bridge.
    static void SetLoginCenterUrlProvider(std::function<std::string()> provider);
    // The system's host lookup (addresses as texts; throws std::exception on failure). Tests install
    // their own, so that no name server is asked; empty puts the system's back.
    static void SetSystemResolver(std::function<std::vector<std::string>(const std::string&)> resolver);

    // Main thread: takes the login-centre address and a random value 0 to 99, and runs the probe on a pool
    // thread; returns at once.
    static void StartTask();
    // The probe body, on the calling thread.
    static void Run(const std::string& loginCenterUrl, int randomValue);

    // The first address found for `host`, or `host` itself.
    static std::string ResolveAddress(const std::string& host);
    static std::vector<std::string> ResolvedAddresses(const std::string& host);
    static std::vector<std::string> GetAllDomain(const ConfigData& config);
    static ConfigData CreateTestData();

    static float TimeoutInSec();
    static void SetTimeoutInSec(float seconds);
    // Whether the shared HTTP client exists (between the start and the end of a run).
    static bool HasClient();
    // Forgets every resolved address and puts the time-out back (tests).
    static void Reset();
};

}  // namespace QV::NetworkProbe
