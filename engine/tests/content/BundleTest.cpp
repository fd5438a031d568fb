/*
 * Covers the bundle format from end to end: packing a folder with the qvpack tool, building
 * bundles in memory with BundleWriter, and reading both back through Bundle. Packer tests write
 * input files under a temporary root, run the built executable, and load its output. Reader tests
 * take one small known bundle, damage it or load it repeatedly, and check the references and the
 * logged errors. Loaded bundles are registered by name for the whole process, so the fixture
 * unloads them after every test, or the next one using the same name would be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/content/Bundle.h"
#include "engine/content/BundleWriter.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Serves as the output file name and is expected back as the bundle's name, which shows that the
// packer names a bundle after its file.
constexpr const char* kScriptBundle = "assets-artsres-luabytes@1_assets_all.bundle";

class BundleTest : public testing::Test {
  protected:
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override {
        Bundle::UnloadAll(true);
        Log::SetConsoleEnabled(true);
    }

    // Makes the parent folders first, so tests can give nested names. An existing file is
    // replaced, and binary mode keeps the bytes exactly as passed.
    void WriteFile(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Gives an empty string when the file can't be opened, so a missing file looks the same as an
    // empty one.
    std::string ReadBack(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    struct PackerRun {
        // Starts at -1, so a run that never got an exit code can't pass for success.
        int exitCode = -1;
        std::string err;
    };
    // Runs the built packer with its output captured in files of the temporary folder.
    PackerRun RunPacker(const std::vector<std::string>& args) {
        // The captured output goes directly under the root, beside the "in" folder that the tests
        // pack, so it never becomes part of a bundle's input.
        const std::string errFile = (root / "qvpack.stderr").string();
        PackerRun run;
        run.exitCode = testsupport::SpawnTool(QVPACK_PATH, args, (root / "qvpack.stdout").string(), errFile);
        run.err = ReadBack(errFile);
        return run;
    }

    // A small bundle with one sub-asset, built in memory.
    std::string SmallBundle() {
        // The entries end up as a.txt, "part", b.bin, although "part" is added last: a sub-asset
        // is stored right after its parent. The data section holds 5 + 3 + 1 = 9 bytes. The
        // corruption test relies on both facts, so a change here shifts its offsets and messages.
        BundleWriter writer("small.bundle");
        writer.AddAsset("a.txt", "text", "alpha");
        // The length is passed explicitly because the first byte is a NUL, which would otherwise
        // end the string at once.
        writer.AddAsset("b.bin", "bytes", std::string("\0\1\2", 3));
        writer.AddSubAsset("a.txt", "part", "sprite", "p");
        return *writer.Build();
    }

    // Has to be declared before root, because members are initialised in declaration order and
    // root takes its path from it.
    testsupport::TempFolder folder;
    const fs::path root = folder.Path();
};

// The explicit length keeps the embedded NUL bytes. Anything on the way that treated the content
// as a C string would cut it short.
const std::string kBinary("\x00\x01\x00\xff\xfe\x00\x7f\x80", 8);

TEST_F(BundleTest, PackedFolderGivesBackEveryAssetWithExactBytesAndType) {
    struct FileCase {
        std::string name, bytes, typeName;
    };
    // The type follows from the end of the name. ".lua.bytes" gives text, ".template.json" and
    // ".scene.json" have types of their own, other ".json" files are data, and names without a
    // known ending are bytes. ".TXT" shows that the ending is matched without regard to case while
    // the stored name keeps its case.
    const FileCase files[] = {
        {"Assets/artsres/luabytes/app/init/main.lua.bytes", "return { Launch = function() end }\n", "text"},
        {"data/blob.bin", kBinary, "bytes"},
        {"data/empty.bin", "", "bytes"},
        {"configs/servers.json", "{\"list\":[1,2]}", "data"},
        {"ui/Panel.template.json", "{\"node\":{}}", "template"},
        {"maps/world.scene.json", "{\"roots\":[]}", "scene"},
        {"Docs/ReadMe.TXT", "Case Kept", "text"},
        {"noext", "x", "bytes"},
    };
    for (const FileCase& f : files) WriteFile(root / "in" / f.name, f.bytes);

    const fs::path out = root / kScriptBundle;
    const PackerRun run = RunPacker({(root / "in").string(), out.string()});
    ASSERT_EQ(0, run.exitCode) << run.err;

    Ref<Bundle> bundle = Bundle::LoadFromFile(out);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(kScriptBundle, bundle->Name());
    std::vector<std::string> expectedNames;
    for (const FileCase& f : files) {
        SCOPED_TRACE(f.name);
        expectedNames.push_back(f.name);
        EXPECT_TRUE(bundle->Contains(f.name));
        Ref<Asset> asset = bundle->LoadAsset(f.name);
        ASSERT_TRUE(asset);
        EXPECT_EQ(f.name, asset->Name());
        EXPECT_EQ(f.bytes, asset->Bytes());
        EXPECT_EQ(f.typeName, asset->TypeName());
    }
    // AssetNames returns sorted names, while the table above isn't in order. The comparison is by
    // byte, so "Docs/ReadMe.TXT" comes before "configs/servers.json".
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(expectedNames, bundle->AssetNames());
}

TEST_F(BundleTest, ManifestDeclaresSubAssetsAndOverridesTypes) {
    WriteFile(root / "in/ui/atlas.png", kBinary);
    WriteFile(root / "in/ui/other.png", "o");
    // The manifest lies inside the packed folder and steers the packing, but isn't packed itself.
    // The entry "note" leaves out both type and text, to show the defaults: type "text" and empty
    // content.
    WriteFile(root / "in/qvpack.json", R"({"assets": {
        "ui/atlas.png": {"type": "atlas", "subAssets": [
            {"name": "icon_b", "type": "sprite", "text": "{\"x\":0}"},
            {"name": "icon_a", "type": "sprite", "text": "{\"x\":16}"},
            {"name": "note"}]},
        "ui/other.png": {"subAssets": [{"name": "icon_b", "type": "sprite"}]}}})");
    const fs::path out = root / "ui.bundle";
    const PackerRun run = RunPacker({(root / "in").string(), out.string()});
    ASSERT_EQ(0, run.exitCode) << run.err;

    Ref<Bundle> bundle = Bundle::LoadFromFile(out);
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->Contains("qvpack.json"));
    EXPECT_FALSE(bundle->Contains("icon_a"));  // sub-assets are reached through their asset only
    // The main asset comes first, followed by its sub-assets.
    const std::vector<Ref<Asset>> atlas = bundle->LoadAssetWithSubAssets("ui/atlas.png");
    ASSERT_EQ(4u, atlas.size());
    EXPECT_EQ("atlas", atlas[0]->TypeName());
    EXPECT_EQ(kBinary, atlas[0]->Bytes());
    // Stored in manifest order, not sorted.
    EXPECT_EQ("icon_b", atlas[1]->Name());
    EXPECT_EQ("sprite", atlas[1]->TypeName());
    EXPECT_EQ("{\"x\":0}", atlas[1]->Bytes());
    EXPECT_EQ("icon_a", atlas[2]->Name());
    EXPECT_EQ("note", atlas[3]->Name());
    EXPECT_EQ("text", atlas[3]->TypeName());
    EXPECT_EQ("", atlas[3]->Bytes());
    // Loading the same name again gives the same object, so an asset reached in two ways is shared
    // and not duplicated.
    EXPECT_EQ(atlas[0].Get(), bundle->LoadAsset("ui/atlas.png").Get());

    // Same sub-asset name under another asset is another object; LoadAllAssets lists mains with their subs.
    const std::vector<Ref<Asset>> all = bundle->LoadAllAssets();
    // The atlas with three sub-assets fills indices 0 to 3, and the other image with its one
    // sub-asset fills 4 and 5.
    ASSERT_EQ(6u, all.size());
    EXPECT_EQ(atlas[3].Get(), all[3].Get());
    EXPECT_EQ("ui/other.png", all[4]->Name());
    EXPECT_EQ("icon_b", all[5]->Name());
    EXPECT_NE(atlas[1].Get(), all[5].Get());
}

TEST_F(BundleTest, PackerOutputDoesNotDependOnFileOrder) {
    // "a.bytes" and "a/1.txt" differ first at "." against "/", and "B.txt" and "b/2.txt" only in
    // case at first. Such names are where a folder walk and a plain sort of the full names could
    // disagree.
    const std::vector<std::string> names = {"b/2.txt", "a.bytes", "c/d/e.json", "B.txt", "a/1.txt"};
    for (size_t i = 0; i < names.size(); ++i) WriteFile(root / "one" / names[i], "content " + names[i]);
    // Creates the same files in reverse, from index 4 down to 0. The test in the condition comes
    // before the decrement takes effect in the body, so the unsigned index never wraps inside the
    // loop.
    for (size_t i = names.size(); i-- > 0;) WriteFile(root / "two" / names[i], "content " + names[i]);
    // The packer won't create an output folder, so both are made here. Two folders are needed
    // because the file name is stored as the bundle name: the outputs can only be identical if
    // both are called x.bundle.
    fs::create_directories(root / "out1");
    fs::create_directories(root / "out2");
    ASSERT_EQ(0, RunPacker({(root / "one").string(), (root / "out1/x.bundle").string()}).exitCode);
    ASSERT_EQ(0, RunPacker({(root / "two").string(), (root / "out2/x.bundle").string()}).exitCode);
    EXPECT_EQ(ReadBack(root / "out1/x.bundle"), ReadBack(root / "out2/x.bundle"));
}

TEST_F(BundleTest, PackerRejectsBadInputWithExitTwo) {
    struct BadCase {
        const char* label;
        std::string manifest;  // empty: none
        std::vector<std::string> args;
        const char* message;
    };
    WriteFile(root / "in/a.txt", "a");
    const std::string in = (root / "in").string();
    const std::string out = (root / "out.bundle").string();
    // Cases without a manifest fail on the arguments alone. Those with one use valid paths, so the
    // manifest has to be what is refused.
    const BadCase cases[] = {
        {"no arguments", "", {}, "usage: qvpack FOLDER OUT.bundle"},
        {"missing folder", "", {(root / "nothing").string(), out}, "is not a folder"},
        {"output folder missing", "", {in, (root / "no/such/x.bundle").string()}, "does not exist"},
        {"output inside the folder", "", {in, (root / "in/x.bundle").string()}, "must not be inside"},
        {"manifest not JSON", "{", {in, out}, "manifest: invalid JSON"},
        {"manifest names no file", R"({"assets": {"b.txt": {}}})", {in, out}, "is not a file of the folder"},
        {"manifest unknown key", R"({"asets": {}})", {in, out}, "unknown key 'asets'"},
        {"sub-asset without name",
         R"({"assets": {"a.txt": {"subAssets": [{"type": "t"}]}}})",
         {in, out},
         "\"name\" must be a non-empty string"},
        {"sub-asset twice",
         R"({"assets": {"a.txt": {"subAssets": [{"name": "s"}, {"name": "s"}]}}})",
         {in, out},
         "cannot be added"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the manifest of the previous case, which would otherwise still apply to a case
        // that has none.
        fs::remove(root / "in/qvpack.json");
        if (!c.manifest.empty()) WriteFile(root / "in/qvpack.json", c.manifest);
        const PackerRun run = RunPacker(c.args);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        // A refused run must leave no partial output behind. It also means the next case can't
        // mistake an old file for its own.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(BundleTest, UnknownNameGivesNothing) {
    Ref<Bundle> bundle = Bundle::LoadFromMemory(SmallBundle());
    ASSERT_TRUE(bundle);
    // Lookup is exact: "A.txt" differs from "a.txt" in case, and a sub-asset can't be reached by
    // its own name or by a path through its parent.
    for (const char* name : {"", "c.txt", "A.txt", "a.txt/part", "part"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bundle->Contains(name));
        EXPECT_FALSE(bundle->LoadAsset(name));
        EXPECT_TRUE(bundle->LoadAssetWithSubAssets(name).empty());
    }
}

// Little-endian field writes into a valid bundle, to corrupt one field at a time.
void PutU32(std::string& bytes, size_t at, uint32_t v) {
    // The lowest byte goes first: 0x7FFFFFFF is written as FF FF FF 7F. There is no bounds check,
    // so the field must lie wholly within the string.
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The same layout over eight bytes, for the data sizes and offsets that are 64 bits wide.
void PutU64(std::string& bytes, size_t at, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The cast to unsigned char matters where plain char is signed: a byte of 0x80 would otherwise
// widen to 0xFFFFFF80 and spoil the higher bytes.
uint32_t ReadU32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

TEST_F(BundleTest, CorruptBundlesFailWithTheirReason) {
    // Layout of SmallBundle: header 36 bytes, entries at 36 (a.txt, its sub "part", b.bin), 36 bytes each.
    constexpr size_t kEntries = 36;
    // Gives the file position of a field within entry i. For example, entry(1, 32), the parent of
    // "part", is 36 + 36 + 32 = 104.
    auto entry = [](size_t i, size_t field) { return kEntries + 36 * i + field; };
    struct CorruptCase {
        const char* label;
        std::function<void(std::string&)> corrupt;
        const char* reason;
    };
    // Several values are chosen to overflow a careless bounds check. The data offset of b.bin
    // becomes the largest 64-bit value minus 1; adding its length of 3 wraps round to 1, which
    // would look as if it fitted. The small values sit just past a limit: data length 10 against a
    // section of 9 bytes, and parent 3 where the entries run from 0 to 2.
    const CorruptCase cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, "truncated: 0 bytes"},
        {"cut in the header", [](std::string& b) { b.resize(20); }, "truncated: 20 bytes"},
        {"magic", [](std::string& b) { b[0] = 'X'; }, "bad magic"},
        {"version", [](std::string& b) { PutU32(b, 8, 2); }, "unsupported version 2"},
        {"entry count", [](std::string& b) { PutU32(b, 12, 0x7FFFFFFF); }, "entry count 2147483647 exceeds"},
        {"cut in the entries", [](std::string& b) { b.resize(80); }, "entry count 3 exceeds the file"},
        {"string table size", [](std::string& b) { PutU32(b, 24, 0xFFFFFFF0); }, "string table of"},
        {"data size", [](std::string& b) { PutU64(b, 28, ~uint64_t{0}); }, "data section of"},
        {"cut in the data", [](std::string& b) { b.pop_back(); }, "data section of 9 bytes exceeds"},
        {"trailing byte", [](std::string& b) { b.push_back('!'); }, "1 unexpected bytes"},
        {"bundle name length", [](std::string& b) { PutU32(b, 20, 0xFFFFFFFF); }, "bundle name exceeds"},
        {"name length", [&](std::string& b) { PutU32(b, entry(0, 4), 0xFFFFFFFF); }, "entry 0: name exceeds"},
        {"name offset", [&](std::string& b) { PutU32(b, entry(2, 0), 0xFFFFFFFF); }, "entry 2: name exceeds"},
        {"empty name", [&](std::string& b) { PutU32(b, entry(1, 4), 0); }, "entry 1: empty name"},
        {"type length", [&](std::string& b) { PutU32(b, entry(1, 12), 1000); }, "entry 1: type name exceeds"},
        {"data offset", [&](std::string& b) { PutU64(b, entry(2, 16), ~uint64_t{0} - 1); }, "entry 2: data"},
        {"data length", [&](std::string& b) { PutU64(b, entry(0, 24), 10); }, "entry 0: data exceeds"},
        {"parent out of range", [&](std::string& b) { PutU32(b, entry(1, 32), 3); }, "which is out of range"},
        {"nested sub-asset", [&](std::string& b) { PutU32(b, entry(2, 32), 1); }, "a sub-asset itself"},
        {"duplicate name",
         [&](std::string& b) {
             // Points b.bin at the string that a.txt uses, by copying both offset and length. The
             // strings themselves stay intact, so only the check for duplicate names can fail.
             PutU32(b, entry(2, 0), ReadU32At(b, entry(0, 0)));
             PutU32(b, entry(2, 4), ReadU32At(b, entry(0, 4)));
         },
         "entry 2: name already used by entry 0"},
    };
    const std::string good = SmallBundle();
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case damages a fresh copy, so faults don't pile up and hide one another.
        std::string bytes = good;
        c.corrupt(bytes);
        // A new capture for each case, so that an earlier case's message can't satisfy this one's
        // check.
        LogCapture log;
        EXPECT_FALSE(Bundle::LoadFromMemory(bytes));
        EXPECT_TRUE(log.Contains(LogType::Error, c.reason))
            << (log.Lines().empty() ? "" : log.Lines()[0].text);
        // A rejected bundle must not stay registered. If it did, the next case would fail for its
        // name and not for its damage.
        EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
    }
    // The same checks hold for a file, whose path is named in the reason.
    std::string cut = good.substr(0, good.size() - 3);
    // Three bytes short leaves 6 of the 9 data bytes. The message reports the size that the header
    // declares, not what is left.
    WriteFile(root / "cut.bundle", cut);
    LogCapture log;
    EXPECT_FALSE(Bundle::LoadFromFile(root / "cut.bundle"));
    EXPECT_TRUE(log.Contains(LogType::Error, "cut.bundle': data section of 9 bytes exceeds the file"));
}

TEST_F(BundleTest, EveryTruncationFailsCleanly) {
    const std::string good = SmallBundle();
    // Tries every proper prefix, from no bytes up to one short of the whole. Each must give
    // exactly one error, so a failure is neither silent nor reported twice.
    for (size_t size = 0; size < good.size(); ++size) {
        LogCapture log;
        EXPECT_FALSE(Bundle::LoadFromMemory(good.substr(0, size))) << size;
        EXPECT_EQ(1u, log.Count(LogType::Error)) << size;
    }
    // The complete bundle still loads after all the failures, which it couldn't if one of them had
    // left its name taken.
    EXPECT_TRUE(Bundle::LoadFromMemory(good));
}

TEST_F(BundleTest, MissingFileOrFolderFailsWithReason) {
    LogCapture log;
    EXPECT_FALSE(Bundle::LoadFromFile(root / "absent.bundle"));
    EXPECT_TRUE(log.Contains(LogType::Error, "absent.bundle': No such file or directory"));
    EXPECT_FALSE(Bundle::LoadFromFile(root));
    EXPECT_TRUE(log.Contains(LogType::Error, "not a regular file"));
}

TEST_F(BundleTest, SameBundleCannotBeLoadedTwiceUntilUnloaded) {
    const fs::path path = root / "small.bundle";
    WriteFile(path, SmallBundle());
    Ref<Bundle> first = Bundle::LoadFromFile(path);
    ASSERT_TRUE(first);
    {
        // The inner scope ends the capture before the rest of the test runs, so the count covers
        // just the two refused loads.
        LogCapture log;
        EXPECT_FALSE(Bundle::LoadFromFile(path));
        // The clash is decided by the name stored in the bundle, so loading from memory instead of
        // from the path makes no difference.
        EXPECT_FALSE(Bundle::LoadFromMemory(SmallBundle()));  // a copy of it carries the same name
        EXPECT_EQ(2u, log.Count(LogType::Error));
        EXPECT_TRUE(log.Contains("a bundle named 'small.bundle' is already loaded"));
    }
    ASSERT_EQ(1u, Bundle::AllLoadedBundles().size());
    // The refused attempts leave the bundle that was loaded first fully usable.
    EXPECT_TRUE(first->LoadAsset("a.txt"));

    first->Unload(true);
    // Unloading makes existing references test as false, although the variable itself was never
    // reset.
    EXPECT_FALSE(first);
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
    Ref<Bundle> again = Bundle::LoadFromFile(path);
    ASSERT_TRUE(again);
    EXPECT_EQ("alpha", again->LoadAsset("a.txt")->Bytes());
}

TEST_F(BundleTest, UnloadWithObjectsEmptiesEveryLoadedAsset) {
    Ref<Bundle> bundle = Bundle::LoadFromMemory(SmallBundle());
    ASSERT_TRUE(bundle);
    const std::vector<Ref<Asset>> loaded = bundle->LoadAssetWithSubAssets("a.txt");
    ASSERT_EQ(2u, loaded.size());
    bundle->Unload(true);
    EXPECT_FALSE(bundle);
    // The vector still holds its references, yet both turn false. Unload(true) destroys the loaded
    // assets, whoever refers to them.
    EXPECT_FALSE(loaded[0]);
    EXPECT_FALSE(loaded[1]);
}

TEST_F(BundleTest, UnloadWithoutObjectsKeepsLoadedAssetsUsable) {
    Ref<Bundle> bundle = Bundle::LoadFromMemory(SmallBundle());
    ASSERT_TRUE(bundle);
    const std::vector<Ref<Asset>> loaded = bundle->LoadAssetWithSubAssets("a.txt");
    // With false only the bundle goes. Its assets keep their bytes and must stay readable without
    // it.
    bundle->Unload(false);
    EXPECT_FALSE(bundle);
    ASSERT_TRUE(loaded[0]);
    ASSERT_TRUE(loaded[1]);
    EXPECT_EQ("alpha", loaded[0]->Bytes());
    EXPECT_EQ("p", loaded[1]->Bytes());

    // Loading the bundle again makes new objects; the kept ones live on beside them.
    Ref<Bundle> again = Bundle::LoadFromMemory(SmallBundle());
    ASSERT_TRUE(again);
    Ref<Asset> fresh = again->LoadAsset("a.txt");
    EXPECT_NE(loaded[0].Get(), fresh.Get());
    // This destroys only what the second bundle loaded. The kept asset has the same name but came
    // from the first one, so it survives.
    again->Unload(true);
    EXPECT_FALSE(fresh);
    EXPECT_TRUE(loaded[0]);
}

TEST_F(BundleTest, OneLoadedAssetCanBeLetGoAndLoadedAnew) {
    Ref<Bundle> bundle = Bundle::LoadFromMemory(SmallBundle());
    ASSERT_TRUE(bundle);
    const std::vector<Ref<Asset>> loaded = bundle->LoadAssetWithSubAssets("a.txt");
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(2u, bundle->LoadedAssetCount());
    // Lets go of one object by its address. The count falls from 2 to 1 to 0, and the bundle stays
    // loaded even when none of its assets are.
    EXPECT_TRUE(bundle->UnloadAsset(loaded[0].Get()));
    EXPECT_FALSE(loaded[0]);
    EXPECT_TRUE(loaded[1]) << "its sub-asset is another asset";
    EXPECT_EQ(1u, bundle->LoadedAssetCount());
    EXPECT_TRUE(bundle->UnloadAsset(loaded[1].Get()));
    EXPECT_EQ(0u, bundle->LoadedAssetCount());
    EXPECT_TRUE(bundle);

    const Ref<Asset> again = bundle->LoadAsset("a.txt");
    ASSERT_TRUE(again);
    EXPECT_EQ("alpha", again->Bytes());
    EXPECT_FALSE(bundle->UnloadAsset(nullptr));
    // Name, type and content all match a real asset, so the refusal shows that assets are
    // recognised by identity and not by name.
    const Asset stranger("a.txt", "text", "alpha");  // of that name, but not this bundle's
    EXPECT_FALSE(bundle->UnloadAsset(&stranger));
    EXPECT_TRUE(again);
}

TEST_F(BundleTest, UnloadAllUnloadsEveryBundle) {
    // Needs a name of its own, because a second "small.bundle" would be refused while the first is
    // loaded.
    BundleWriter other("other.bundle");
    other.AddAsset("x", "text", "x");
    Ref<Bundle> a = Bundle::LoadFromMemory(SmallBundle());
    Ref<Bundle> b = Bundle::LoadFromMemory(*other.Build());
    ASSERT_TRUE(a && b);
    Ref<Asset> x = b->LoadAsset("x");
    Bundle::UnloadAll(true);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(x);
    EXPECT_TRUE(Bundle::AllLoadedBundles().empty());
}

TEST_F(BundleTest, WriterRefusesWhatTheReaderWouldReject) {
    BundleWriter writer("w.bundle");
    LogCapture log;
    // Empty content is valid; an empty name or an empty type isn't.
    EXPECT_TRUE(writer.AddAsset("a", "text", ""));
    EXPECT_FALSE(writer.AddAsset("a", "text", "again"));
    EXPECT_FALSE(writer.AddAsset("", "text", ""));
    EXPECT_FALSE(writer.AddAsset("b", "", ""));
    EXPECT_FALSE(writer.AddSubAsset("missing", "s", "text", ""));
    EXPECT_TRUE(writer.AddSubAsset("a", "s", "text", ""));
    EXPECT_FALSE(writer.AddSubAsset("a", "s", "text", ""));
    // One error for each refusal: the repeated asset, the empty name, the empty type, the unknown
    // parent and the repeated sub-asset.
    EXPECT_EQ(5u, log.Count(LogType::Error));
    // Comes after the count, so whatever this logs doesn't disturb it. A bundle without a name
    // can't be built at all.
    EXPECT_FALSE(BundleWriter("").Build());

    const fs::path path = root / "w.bundle";
    // The refused additions leave no trace: the same writer still produces a readable bundle with
    // just "a" and its sub-asset "s".
    ASSERT_TRUE(writer.WriteToFile(path));
    Ref<Bundle> bundle = Bundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(std::vector<std::string>{"a"}, bundle->AssetNames());
    EXPECT_EQ(2u, bundle->LoadAssetWithSubAssets("a").size());
}

}  // namespace
}  // namespace engine
