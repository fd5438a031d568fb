#include "assets/assetstools/EncryptBundleStream.h"

// Generated from the build setting QV_BUNDLE_PASSWORD (assets/CMakeLists.txt): the secret stays out of the
// sources.
#include "assets/assetstools/BundlePasswordSetting.h"

namespace QV::Asset {

static_assert(sizeof(kBundlePasswordSetting) == EncryptBundleStream::kPasswordBytes);

std::string EncryptBundleStream::password(kBundlePasswordSetting, sizeof(kBundlePasswordSetting));

}  // namespace QV::Asset
