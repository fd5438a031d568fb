#pragma once
// A local content server on loopback: each prefix serves one folder on a port of its own, over HTTP or HTTPS,
// whole files and byte ranges by GET, lengths and MD5s by HEAD, with knobs that play faults on chosen
// requests, and a log of every request. The key of its certificate stays in memory. Any thread may call its
// operations.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/contentserver/Faults.h"
#include "tools/testsupport/TestCa.h"

namespace contentserver {

// The path that takes new knobs at run time: a POST whose body is the text of a --faults file replaces them.
inline constexpr const char* kControlPath = "/_qv/faults";

struct Prefix {
    std::string name;
    std::filesystem::path folder;
    uint16_t port = 0;  // 0: a free port
};

struct Options {
    std::vector<Prefix> prefixes;
    bool tls = false;
    std::optional<testsupport::Authority> authority;  // with tls; none: a new throw-away one
    std::string listenAddress = "127.0.0.1";          // loopback only: 127.x.y.z or ::1
    bool knobs = true;  // false: the knob-free mode, no faults and no control request
    std::vector<Fault> faults;
    std::filesystem::path logFile;  // empty: none; else one JSON line per request, written as each ends
    std::chrono::milliseconds maxLifetime{std::chrono::minutes(10)};  // stops by itself after this
};

// One request as the peer saw and answered it.
struct LogEntry {
    std::string prefix;
    std::string method;
    std::string path;         // the request target as sent
    std::string range;        // the Range header; empty when there was none
    int status = 0;           // 0: no answer was sent (stalled before the headers, or the client went)
    int64_t bytes = 0;        // body bytes written
    uint64_t connection = 0;  // 1, 2, ... in the order the peer accepted them, over all prefixes
    std::string end;     // "complete", "stalled", "dropped", "closed" (the client went first) or "stopped"
    double startMs = 0;  // since the peer started
    double endMs = 0;
};

class ContentPeer {
  public:
    // Listens at once; throws std::runtime_error for an address off loopback, a folder that is missing, a
    // prefix without a name or named twice, or a port that cannot be bound.
    explicit ContentPeer(Options options);
    ~ContentPeer();
    ContentPeer(const ContentPeer&) = delete;
    ContentPeer& operator=(const ContentPeer&) = delete;

    uint16_t Port(const std::string& prefix) const;
    // "http://127.0.0.1:PORT" (or https); a file's URL is this followed by "/" and its path in the folder.
    std::string BaseUrl(const std::string& prefix) const;
    // Meaningful with tls.
    const testsupport::Authority& Authority() const { return authority_; }

    // Replaces the knobs (their counts start afresh); ignored in the knob-free mode.
    void SetFaults(std::vector<Fault> faults);
    // The same from the text of a --faults file; false with the error, the knobs as they were.
    bool SetFaults(const std::string& json, std::string& error);

    std::vector<LogEntry> Log() const;
    // Blocks until at least n requests have ended or the timeout passes.
    bool WaitForLog(size_t n, std::chrono::milliseconds timeout) const;
    // Blocks until at least n requests have begun (their headers read) or the timeout passes.
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;

    // Closes the listeners and every connection; joins the threads. Idempotent.
    void Stop();
    bool Stopped() const;
    // Blocks until Stop or the lifetime bound.
    void WaitUntilStopped() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    testsupport::Authority authority_;
};

// The log entry as its one JSON line of the --log file (no line end).
std::string LogLine(const LogEntry& entry);

}  // namespace contentserver
