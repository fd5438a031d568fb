#pragma once
// A fresh folder under the system's temporary folder for one benchmark's files, removed with them at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class ScratchFolder {
  public:
    // `prefix` names the folder, so a leftover one shows which benchmark left it.
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Where the log benches keep their store.
    std::filesystem::path Store() const { return path_ / "QVLog.db"; }

  private:
    std::filesystem::path path_;
};

}  // namespace bench
