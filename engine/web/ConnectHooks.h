#pragma once
// Hooks per host that run when a curl transfer of the program makes a new connection to that host, with
// the remote address it connected to (a client records which server of a name it reached). Any thread.

#include <functional>
#include <string>

namespace engine {

class ConnectHooks {
  public:
    // Runs on the curl worker's thread that made the connection, without any lock held; it must not block.
    using Hook = std::function<void(const std::string& host, const std::string& ip, long port)>;

    // The host as it stands in URLs (a name or an IP literal, any case); an empty hook removes it.
    static void Set(const std::string& host, Hook hook);
    static void Clear();

    // The curl worker, once a transfer's connection is ready: runs the host's hook when the connection is
    // new to that transfer. Returns at once when no hook is set.
    static void Connected(const std::string& url, const std::string& ip, long port);
};

}  // namespace engine
