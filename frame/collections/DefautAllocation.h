#pragma once

#include "frame/collections/IAllocationStrategy.h"

// Makes a new record every time and keeps nothing.
class DefautAllocation : public IAllocationStrategy {
  public:
    std::any New(const RecordType& type, int /*key*/) override { return type.Make(); }
    void Release(std::any /*obj*/, int /*key*/) override {}
};
