#pragma once
// Script bundles for the loader tests, packed by the real packer from script files in a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/testsupport/TempFolder.h"

extern char** environ;

namespace QV::test {

inline constexpr std::string_view kScriptBundleName = "assets-artsres-luabytes@1_assets_all.bundle";
inline constexpr std::string_view kScriptRoot = "Assets/artsres/luabytes/";

// Script sources under <temp>/scripts, laid out as the loader expects, packed with qvpack on demand.
class ScriptBundle {
  public:
    const std::filesystem::path& Root() const { return temp_.Path(); }

    // module "app/ui/login" is the file Assets/artsres/luabytes/app/ui/login.lua.bytes.
    void AddScript(std::string_view module, std::string_view source) const {
        temp_.Write(std::filesystem::path("scripts") /
                        (std::string(kScriptRoot) + std::string(module) + ".lua.bytes"),
                    source);
    }

    // Packs the scripts into folder/<script bundle name>; returns its path.
    std::filesystem::path PackInto(const std::filesystem::path& folder) const {
        std::filesystem::create_directories(folder);
        const std::filesystem::path out = folder / kScriptBundleName;
        std::vector<std::string> argv = {QVPACK_PATH, (temp_.Path() / "scripts").string(), out.string()};
        std::vector<char*> raw;
        for (std::string& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (::posix_spawn(&pid, QVPACK_PATH, &actions, nullptr, raw.data(), environ) == 0)
            ::waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "qvpack failed for " << out;
        return out;
    }

  private:
    testsupport::TempFolder temp_;
};

}  // namespace QV::test
