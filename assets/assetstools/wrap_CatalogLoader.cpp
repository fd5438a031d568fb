// How scripts see the catalog loader: its constructor and Dispose.
#include "assets/assetstools/CatalogLoader.h"

#include <functional>

#include "binding/ClassBinder.h"

namespace QV::Asset {

void WrapCatalogLoader(binding::LuaEnv& env) {
    binding::ClassBinder<CatalogLoader>(env, "QV.Asset.CatalogLoader")
        .Constructor<std::function<void()>>()
        .Method("Dispose", &CatalogLoader::Dispose);
}

}  // namespace QV::Asset
