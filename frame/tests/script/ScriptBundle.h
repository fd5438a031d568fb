#pragma once
// Script bundles for the loader tests, packed by the real packer from script files in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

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
        const std::filesystem::path errFile = temp_.Path() / "qvpack.stderr";
        const int code = testsupport::SpawnTool(
            QVPACK_PATH, {(temp_.Path() / "scripts").string(), out.string()}, "/dev/null", errFile.string());
        EXPECT_EQ(0, code) << "qvpack failed for " << out << ": " << engine::ReadFile(errFile).value_or("");
        return out;
    }

  private:
    testsupport::TempFolder temp_;
};

}  // namespace QV::test
