#pragma once
// The persistent component singleton of the application root and its kin.

#include "frame/foundation/detail/ComponentSingleton.h"

namespace QV {

// T derives from MonoSingleton<T>. Instance() returns the live instance: found among the loaded active
// objects, else made on a new node named "@" + T's name; null for good once it was destroyed. The node
// survives scene loads. Derived classes hook OnInit and OnRelease. Main thread only.
template <typename T>
class MonoSingleton : public QVFramework::detail::ComponentSingleton<T> {
  public:
    void Init() { OnInit(); }
    void Release() { OnRelease(); }

  protected:
    virtual void OnInit() {}
    virtual void OnRelease() {}

  private:
    void RunInit() final { Init(); }
    void RunRelease() final { Release(); }
};

}  // namespace QV
