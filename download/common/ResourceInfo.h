#pragma once
// One resource of the remote list after a check: where its current copy lives and whether it is ready.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "download/common/ResourceName.h"

namespace QVFramework::Download {

class ResourceInfo {
  public:
    // needUpdate is the opposite of ready.
    ResourceInfo(ResourceName resourceName, int32_t length, std::string md5, int32_t compressedLength,
                 bool storageInReadOnly, bool ready);
    ResourceInfo(const ResourceInfo& other);
    ResourceInfo& operator=(const ResourceInfo& other);

    bool MarkDelete = false;       // chooses the root in UpdateResourcePath
    bool ValidInReadOnly = false;  // set by the local layout

    const ResourceName& GetResourceName() const { return resourceName; }
    int32_t Length() const { return length; }
    const std::string& Md5() const { return md5; }
    int32_t CompressedLength() const { return compressedLength; }
    bool StorageInReadOnly() const { return storageInReadOnly; }
    bool NeedUpdate() const { return needUpdate; }
    const std::string& ResourceAbsolutePath() const { return resourceAbsolutePath; }

    // Any thread: set by the updater's thread once the download is verified, read by the main thread.
    void MarkReady() { ready.store(true, std::memory_order_release); }
    bool Ready() const { return ready.load(std::memory_order_acquire); }

    // The read-only root + "/" + name when MarkDelete, else the read-write root + "/" + newVersion + "/" +
    // name; backslashes become "/". oldVersion is not used.
    void UpdateResourcePath(std::string_view oldVersion, std::string_view newVersion,
                            std::string_view readWritePath, std::string_view readOnlyPath);

  private:
    ResourceName resourceName;
    int32_t length;
    std::string md5;
    int32_t compressedLength;
    bool storageInReadOnly;
    std::atomic<bool> ready;
    bool needUpdate;
    std::string resourceAbsolutePath;
};

// An installed file: the length and MD5 its read-write copy has.
class ReadWriteResourceInfo {
  public:
    ReadWriteResourceInfo(int32_t length, std::string md5) : length(length), md5(std::move(md5)) {}
    int32_t Length() const { return length; }
    const std::string& Md5() const { return md5; }

  private:
    int32_t length;
    std::string md5;
};

}  // namespace QVFramework::Download
