/*
 * Holds the process-wide loader in a function-local static, which is constructed on first use and
 * so is ready whichever caller comes first.
 */
#include "frame/pool/IResourceLoading.h"

namespace QV {

namespace {
std::shared_ptr<IResourceLoading>& Installed() {
    static std::shared_ptr<IResourceLoading> loading;
    return loading;
}
}  // namespace

IResourceLoading* IResourceLoading::Current() {
    return Installed().get();
}

void IResourceLoading::Install(std::shared_ptr<IResourceLoading> loading) {
    Installed() = std::move(loading);
}

}  // namespace QV
