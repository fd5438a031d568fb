#pragma once
// Errors handed over from inside an engine moment and reported once that moment has returned, so the moment
// itself ends normally (the start moment of script components uses this).

#include <string>

namespace engine {

class Object;

// Main thread only.
class AsyncErrors {
  public:
    // Queues the error; the frame loop logs it as an exception right after the moment that reported it.
    static void Report(std::string message, const Object* context = nullptr);
    // Logs and drops what is queued, in report order. The start pass calls it after each start moment.
    static void Flush();
    static bool Pending();
};

}  // namespace engine
