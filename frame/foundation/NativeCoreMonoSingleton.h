#pragma once
// The native-core twin of QV::MonoSingleton: the same lookup, with Init and Release themselves virtual.

#include "frame/foundation/detail/ComponentSingleton.h"

namespace QV::NativeCore::MonoSingleton {

// As QV::MonoSingleton<T>; derived classes override Init and Release.
template <typename T>
class MonoSingleton : public QVFramework::detail::ComponentSingleton<T> {
  public:
    virtual void Init() {}
    virtual void Release() {}

  private:
    void RunInit() final { Init(); }
    void RunRelease() final { Release(); }
};

}  // namespace QV::NativeCore::MonoSingleton
