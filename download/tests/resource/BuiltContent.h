#pragma once
// Content as the content build makes it: a tree of files whose first folder "p<N>/" gives their download
// group, turned by qvversion into a content server's folder (every file under its MD5, the remote list
// under its own), and some of the files shipped in the package with qvversion's shipped list.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/tests/resource/UpdateRoad.h"
#include "tools/testsupport/ToolRun.h"

namespace QVFramework::Download::test {

struct ContentFile {
    std::string path;  // "p<N>/...": group N
    std::string bytes;
    bool shipped = false;  // also in the package, as these bytes
};

inline int GroupOf(const ContentFile& file) {
    return file.path[1] - '0';
}

struct BuiltContent {
    RemoteContent remote;
    std::filesystem::path served;  // the content server's folder
};

// Writes the tree below work/tree, builds the server's folder work/served with `version`, and ships the
// marked files below readOnlyRoot with their list. A failure is a test failure and an empty list MD5.
inline BuiltContent BuildContent(const std::filesystem::path& work, const std::vector<ContentFile>& files,
                                 const std::string& version, const std::string& readOnlyRoot) {
    namespace fs = std::filesystem;
    const auto write = [](const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const fs::path tree = work / "tree";
    for (const ContentFile& f : files) {
        write(tree / f.path, f.bytes);
        if (f.shipped) write(fs::path(readOnlyRoot) / f.path, f.bytes);
    }
    const fs::path rules = work / "rules.json";
    write(rules,
          R"({"default": 4, "rules": [{"match": "p0/**", "priority": 0}, {"match": "p1/**", "priority": 1},)"
          R"( {"match": "p2/**", "priority": 2}, {"match": "p3/**", "priority": 3}]})");
    BuiltContent built;
    built.served = work / "served";
    built.remote.version = version;
    const testsupport::ToolRun build = testsupport::RunTool(
        QVVERSION_PATH, "build " + tree.string() + " " + built.served.string() + " --version " + version +
                            " --date 2026-12-20T08:00:00Z --rules " + rules.string());
    EXPECT_EQ(0, build.exitCode) << build.output;
    for (char c : build.output)
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) built.remote.listMd5.push_back(c);
    if (built.remote.listMd5.size() != 32) {
        ADD_FAILURE() << "no list MD5 in: " << build.output;
        built.remote.listMd5.clear();
        return built;
    }
    std::error_code error;
    built.remote.listLength = static_cast<int32_t>(fs::file_size(built.served / built.remote.listMd5, error));
    const testsupport::ToolRun ship = testsupport::RunTool(
        QVVERSION_PATH, "shipped " + readOnlyRoot + " " + readOnlyRoot +
                            "/AssetBundle.json --version 1.2.0 --rules " + rules.string());
    EXPECT_EQ(0, ship.exitCode) << ship.output;
    return built;
}

}  // namespace QVFramework::Download::test
