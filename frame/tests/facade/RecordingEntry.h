#pragma once
// An update-list entry for tests: writes its name into a shared journal and then runs an optional step.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/facade/IUpdate.h"

namespace QV::testing {

class RecordingEntry : public IUpdate {
  public:
    RecordingEntry(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    void Update() override {
        journal_.push_back(name_);
        if (step) step();
    }
    std::function<void()> step;

  private:
    std::string name_;
    std::vector<std::string>& journal_;
};

}  // namespace QV::testing
