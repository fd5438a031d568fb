#include "download/layout/detail/StagingPromotion.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "download/common/Log.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download::detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFunction = "CopyTempDownloadFiles";

void ReportFailure(const std::string& reason) {
    Log::ReportInfo(kFunction, QVUtility::Format("Delete previous updating version error {0}", reason), true);
}

struct Staged {
    std::vector<fs::path> files;   // plain files, to move
    std::vector<fs::path> others;  // links and anything else, to delete
};

Staged ListStaged(const fs::path& staging) {
    Staged staged;
    // Folder links are not entered: every entry found lies really below the staging folder.
    for (fs::recursive_directory_iterator walk(staging), end; walk != end; ++walk) {
        const fs::file_status status = walk->symlink_status();
        if (fs::is_directory(status)) continue;
        if (fs::is_regular_file(status))
            staged.files.push_back(walk->path());
        else
            staged.others.push_back(walk->path());
    }
    return staged;
}

// Makes the destination folders below the root, one step at a time, refusing a step that exists as anything
// but a plain folder (a link would carry the file outside the root). Shared by the movers: a folder is made
// once, under the lock, and remembered.
class DestinationFolders {
  public:
    explicit DestinationFolders(fs::path root) : root_(std::move(root)) {}

    void Ensure(const fs::path& relativeFolder) {
        const std::lock_guard lock(mutex_);
        fs::path folder = root_;
        for (const fs::path& step : relativeFolder) {
            folder /= step;
            if (ready_.count(folder.native()) != 0) continue;
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(folder, ec);
            if (status.type() == fs::file_type::not_found) {
                fs::create_directory(folder);
            } else if (!fs::is_directory(status)) {
                throw std::runtime_error("'" + folder.string() + "' is not a folder");
            }
            ready_.insert(folder.native());
        }
    }

  private:
    const fs::path root_;
    std::mutex mutex_;
    std::unordered_set<std::string> ready_;  // guarded by mutex_
};

}  // namespace

bool PromoteStagedFiles(const std::string& readWriteRoot, std::string_view stagingFolderName) {
    const fs::path root = QVUtility::Path::GetRegularPath(readWriteRoot);
    const fs::path staging = root / std::string(stagingFolderName);
    try {
        const fs::file_status status = fs::symlink_status(staging);
        if (status.type() == fs::file_type::not_found) return true;
        if (!fs::is_directory(status)) {
            // Staged content is only ever a folder; a link or file of that name is dropped, never followed.
            fs::remove(staging);
            return true;
        }
        const Staged staged = ListStaged(staging);
        std::atomic<bool> isSuccess{true};
        for (const fs::path& other : staged.others) {
            std::error_code ec;
            if (!fs::remove(other, ec) && ec) {
                isSuccess = false;
                ReportFailure(ec.message() + " [" + other.string() + "]");
            }
        }
        DestinationFolders folders(root);
        ThreadedRunner::ParallelFor(staged.files.size(), [&](size_t i) {
            const fs::path& file = staged.files[i];
            try {
                const fs::path relative = file.lexically_relative(staging);
                folders.Ensure(relative.parent_path());
                // One rename over the old file: a crash leaves the old bytes or the new, never neither.
                fs::rename(file, root / relative);
            } catch (const std::exception& e) {
                isSuccess = false;
                ReportFailure(e.what());
            }
        });
        if (!isSuccess) return false;
        fs::remove_all(staging);
        return true;
    } catch (const std::exception& e) {
        ReportFailure(e.what());
        return false;
    }
}

}  // namespace QVFramework::Download::detail
