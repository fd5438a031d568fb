#pragma once

#include <istream>
#include <ostream>

namespace QVFramework {

// Writes and reads one kind of record on a stream.
template <typename T>
class StageworkSerializer {
  public:
    virtual ~StageworkSerializer() = default;
    // False when the record could not be written.
    virtual bool Serialize(std::ostream& stream, const T& data) = 0;
    virtual T Deserialize(std::istream& stream) = 0;

  protected:
    StageworkSerializer() = default;
};

}  // namespace QVFramework
