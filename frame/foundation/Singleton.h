#pragma once

namespace QVFramework {

// A plain-object singleton, made on first use from any thread. T derives from Singleton<T> and has a
// parameterless constructor that Singleton<T> can reach (public, or befriend Singleton<T>).
template <typename T>
class Singleton {
  public:
    // The first read makes the instance and runs its Initialization(), once even when threads race; every
    // read returns the same object. The instance lives until the process ends.
    static T& Instance() {
        static T* const instance = Create();
        return *instance;
    }

    virtual ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // Runs Release(); the instance stays and Instance() keeps returning it.
    virtual void Dispose() { Release(); }
    virtual void Initialization() {}
    virtual void Release() {}

  protected:
    Singleton() = default;

  private:
    static T* Create() {
        T* instance = new T();
        // Run here, not from the constructor: a base constructor cannot reach the derived override.
        static_cast<Singleton*>(instance)->Initialization();
        return instance;
    }
};

}  // namespace QVFramework
