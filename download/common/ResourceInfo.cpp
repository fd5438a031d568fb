/*
 * Holds a checked resource's facts and works out where its file lives. The path stays empty until
 * UpdateResourcePath runs, so that call must come before ResourceAbsolutePath is of use. Copying
 * is written out by hand because the atomic ready flag cannot be copied by default.
 */
#include "download/common/ResourceInfo.h"

#include <utility>

#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace {

// Adds a slash only where the root lacks one; an empty root leaves the relative path as it is.
std::string Combine(std::string_view root, std::string_view relative) {
    std::string path(root);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += relative;
    return path;
}

}  // namespace

ResourceInfo::ResourceInfo(ResourceName resourceName, int32_t length, std::string md5,
                           int32_t compressedLength, bool storageInReadOnly, bool ready)
    : resourceName(std::move(resourceName)),
      length(length),
      md5(std::move(md5)),
      compressedLength(compressedLength),
      storageInReadOnly(storageInReadOnly),
      ready(ready),
      needUpdate(!ready) {}

// A new field must be added here and in the assignment below, or copies silently lose it.
// needUpdate is copied, not derived from ready, since MarkReady leaves it unchanged and both can
// be true.
ResourceInfo::ResourceInfo(const ResourceInfo& other)
    : MarkDelete(other.MarkDelete),
      ValidInReadOnly(other.ValidInReadOnly),
      resourceName(other.resourceName),
      length(other.length),
      md5(other.md5),
      compressedLength(other.compressedLength),
      storageInReadOnly(other.storageInReadOnly),
      ready(other.Ready()),
      needUpdate(other.needUpdate),
      resourceAbsolutePath(other.resourceAbsolutePath) {}

ResourceInfo& ResourceInfo::operator=(const ResourceInfo& other) {
    if (this == &other) return *this;
    MarkDelete = other.MarkDelete;
    ValidInReadOnly = other.ValidInReadOnly;
    resourceName = other.resourceName;
    length = other.length;
    md5 = other.md5;
    compressedLength = other.compressedLength;
    storageInReadOnly = other.storageInReadOnly;
    // Only this flag is atomic; the other fields need the caller to keep other threads away during
    // the assignment.
    ready.store(other.Ready(), std::memory_order_release);
    needUpdate = other.needUpdate;
    resourceAbsolutePath = other.resourceAbsolutePath;
    return *this;
}

void ResourceInfo::UpdateResourcePath(std::string_view /*oldVersion*/, std::string_view newVersion,
                                      std::string_view readWritePath, std::string_view readOnlyPath) {
    // With root "/rw", version "1.2" and name "a/b" the result is "/rw/1.2/a/b"; MarkDelete drops
    // the version step.
    const std::string& name = resourceName.Name();
    const std::string path = MarkDelete ? Combine(readOnlyPath, name)
                                        : Combine(readWritePath, std::string(newVersion) + "/" + name);
    resourceAbsolutePath = QVUtility::Path::GetRegularPath(path);
}

}  // namespace QVFramework::Download
