#pragma once
// A fresh folder under the system's temporary folder (or in memory), removed with everything in it at the end
// of the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
  public:
    // Memory: under /dev/shm when the machine has that folder (in memory on Linux), else where Disk goes. For
    // tests that sync a store to disk hundreds of times: a disk busy with others' writes would set their
    // pace.
    enum class Storage { Disk, Memory };

    explicit TempFolder(Storage storage = Storage::Disk) {
        std::error_code ec;
        const std::filesystem::path memory = "/dev/shm";
        const std::filesystem::path base =
            storage == Storage::Memory && std::filesystem::is_directory(memory, ec)
                ? memory
                : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes a file below the folder, making its parent folders.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view content) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace testsupport
