#pragma once
// What the managers whose bodies are still to come (ManagerStub) do: record their calls. A capture collects
// them while alive, for tests; with no capture alive nothing is kept. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/facade/ManagerBase.h"

namespace QV {

class ManagerCallCapture {
  public:
    struct Call {
        std::string manager;  // the class name, "WNetManager"
        std::string call;     // "Init", "Update" or "Destroy"
        int instance;         // serial of the manager object, unique for the process
    };

    // `onCall` runs at each recorded call, while the manager is inside it.
    explicit ManagerCallCapture(std::function<void(const Call&)> onCall = {});
    ~ManagerCallCapture();
    ManagerCallCapture(const ManagerCallCapture&) = delete;
    ManagerCallCapture& operator=(const ManagerCallCapture&) = delete;

    const std::vector<Call>& Calls() const { return calls_; }
    // The managers that received `call`, in order.
    std::vector<std::string> Managers(std::string_view call) const;
    void Clear() { calls_.clear(); }

    static void Record(std::string_view manager, std::string_view call, int instance);
    static int NextInstanceSerial();

  private:
    std::function<void(const Call&)> onCall_;
    std::vector<Call> calls_;
};

// A manager whose body comes with its subsystem: Create() keeps the single-creation rule, Init, Update and
// Destroy only record their calls, and Destroy clears the single instance.
template <typename T>
class ManagerStub : public SingleManager<T> {
  public:
    void Init() override { Record("Init"); }
    void Update() override { Record("Update"); }
    void Destroy() override {
        Record("Destroy");
        this->ClearInstance();
    }

  private:
    void Record(std::string_view call) const { ManagerCallCapture::Record(T::kName, call, serial_); }

    int serial_ = ManagerCallCapture::NextInstanceSerial();
};

}  // namespace QV
