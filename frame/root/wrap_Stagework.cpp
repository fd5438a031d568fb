// How scripts see the foundation root: QVFramework.Stagework.Instance and its main-thread queue.
#include "frame/root/Stagework.h"

#include <functional>
#include <stdexcept>

#include "binding/ClassBinder.h"
#include "engine/core/Object.h"

namespace QV {

namespace {

// The root's queue as scripts hold it: through a handle to the root, so a script that keeps it past the
// root's destruction gets an error instead of a dangling queue.
class ThreadModuleRef {
  public:
    explicit ThreadModuleRef(QVFramework::Stagework* root) : root_(root) {}
    void RunOnMainThread(std::function<void()> action) const { Queue().RunOnMainThread(std::move(action)); }
    void RunOnNextFrame(std::function<void()> action) const { Queue().RunOnNextFrame(std::move(action)); }

  private:
    QVFramework::EngineThreadModule& Queue() const {
        if (!root_) throw std::runtime_error("the foundation root is destroyed");
        return root_->ThreadModule();
    }
    engine::Ref<QVFramework::Stagework> root_;
};

}  // namespace

void WrapStagework(binding::LuaEnv& env) {
    binding::ClassBinder<ThreadModuleRef>(env, "QVFramework.EngineThreadModule")
        .Method("RunOnMainThread", &ThreadModuleRef::RunOnMainThread)
        .Method("RunOnNextFrame", &ThreadModuleRef::RunOnNextFrame);
    binding::ClassBinder<QVFramework::Stagework>(env, "QVFramework.Stagework")
        .StaticProperty("Instance", [] { return QVFramework::Stagework::Instance(); })
        .Property("ThreadModule", [](QVFramework::Stagework& root) { return ThreadModuleRef(&root); });
}

}  // namespace QV
