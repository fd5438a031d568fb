#pragma once

#include <cstdint>

namespace QVFramework::Download {

// How many slices a file of that many bytes is cut into (1: not cut).
class IConnectionCountAdapter {
  public:
    virtual ~IConnectionCountAdapter() = default;
    virtual int DetermineConnectionCount(int64_t totalLength) = 0;
};

// Below 5 MiB 1, below 10 MiB 2, below 50 MiB 3, below 100 MiB 4, else one slice per 2 MiB.
class DefaultConnectionCountAdapter final : public IConnectionCountAdapter {
  public:
    static constexpr int64_t OneConnectionUpperLimit = 5242880;
    static constexpr int64_t TwoConnectionUpperLimit = 10485760;
    static constexpr int64_t ThreeConnectionUpperLimit = 52428800;
    static constexpr int64_t FourConnectionUpperLimit = 104857600;

    int DetermineConnectionCount(int64_t totalLength) override;
};

}  // namespace QVFramework::Download
