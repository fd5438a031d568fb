#pragma once
// The content peer's knobs: faults it plays on the requests they match, read from JSON (the --faults file
// and the control request take the same text).

#include <cstdint>
#include <string>
#include <vector>

namespace contentserver {

// What a knob does to a request it matches. Several matching knobs add up; a negative byte count is "off".
struct FaultEffect {
    int latencyMs = 0;                 // wait before the reply's headers
    int64_t rateBytesPerSecond = 0;    // body pace; 0: as fast as the socket takes it
    int64_t stallAfterBytes = -1;      // then send nothing more, keep the connection open
    int64_t dropAfterBytes = -1;       // then close the connection
    int status = 0;                    // answer with this status (404, 500, 503) instead of the file
    bool rangeNotSatisfiable = false;  // 416 to every request with a Range header
    bool ignoreRange = false;          // 200 with the whole file even when a range was asked
    int64_t truncateBytes = 0;         // the body is that much shorter, framed as if it were whole
    int64_t contentLengthDelta = 0;    // Content-Length says this much more (or less) than is sent
    bool corrupt = false;              // the first body byte sent is flipped
    bool headWithoutMd5 = false;       // HEAD answers without Content-MD5
    bool headWithoutLength = false;    // HEAD answers without Content-Length
};

struct Fault {
    std::string prefix;  // empty: every prefix
    std::string path;    // empty: every path; else the request path without its query, e.g. "/abc"
    std::string method;  // empty: GET and HEAD
    int count = -1;      // the first n matching requests; -1: always
    FaultEffect effect;
};

// Reads {"faults": [...]} or a bare array of knob objects; unknown members are errors. False with a message.
bool ParseFaults(const std::string& text, std::vector<Fault>& faults, std::string& error);

}  // namespace contentserver
