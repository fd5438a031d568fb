#pragma once
// The base of the facade's managers, and SingleManager<T>: the single-creation rule of their Create().

#include <memory>
#include <string>
#include <string_view>

#include "frame/log/QVLog.h"

namespace QV {

class ManagerBase {
  public:
    ManagerBase() = default;
    virtual ~ManagerBase() = default;
    ManagerBase(const ManagerBase&) = delete;
    ManagerBase& operator=(const ManagerBase&) = delete;

    virtual void Init() = 0;
    virtual void Destroy() = 0;
    virtual void Update() {}
    virtual void LateUpdate() {}  // nothing calls it; kept for the managers that override it
};

// T derives from SingleManager<T>, names itself in `static constexpr std::string_view kName` and has a public
// default constructor. The single instance is shared with whoever holds the result of Create() (the facade).
template <typename T>
class SingleManager : public ManagerBase {
  public:
    // When one exists, logs the assertion and makes a new one anyway; the new one becomes the instance.
    static std::shared_ptr<T> Create() {
        QVLog::LogAssert(instance_ == nullptr,
                         "[" + std::string(T::kName) + "] This method only allows QVMain to call once");
        instance_ = std::make_shared<T>();
        return instance_;
    }
    static T* Instance() { return instance_.get(); }

  protected:
    // Drops the class's hold on the instance: when nothing else holds it (a bare Create() without the
    // facade), this destroys the caller, so call it last in Destroy().
    static void ClearInstance() { instance_.reset(); }

  private:
    static inline std::shared_ptr<T> instance_;
};

}  // namespace QV
