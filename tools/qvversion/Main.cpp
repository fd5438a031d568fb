// qvversion build TREE OUTDIR [--version V] [--date TEXT] [--rules FILE]: a content server's folder for a
// content tree: every file stored under its MD5, the remote version list stored under the MD5 of its own
// bytes, which is printed. qvversion shipped TREE OUTFILE [--version V] [--rules FILE]: the read-only list of
// a tree, as the package ships it. qvversion dump FILE: prints a shipped, remote or installed list or a
// record. See "Version lists and records" and "Content server" in docs/formats.md. Exit 0 on success, 1 when
// a file cannot be written or read, 2 on bad input.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "tools/qvversion/VersionFiles.h"

namespace fs = std::filesystem;

namespace {

// Both codes are returned through Fail; main uses only the second one itself, while the commands
// choose between the two.
constexpr int kExitFileFailed = 1;
constexpr int kExitBadInput = 2;

// Hands the code back unchanged, so a caller can report and leave in one step with "return
// Fail(...)". The message goes to stderr, which keeps stdout for results such as the MD5 that
// Build prints.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "qvversion: %s\n", message.c_str());
    return code;
}

// The command line after the command word. A date left empty lets Build fall back on the clock,
// and rules left empty let LoadRules use the built-in default, so absence must stay distinct from
// an empty text.
struct Options {
    std::vector<std::string> positional;
    std::string version = "0.0.0";
    std::optional<std::string> date;
    std::optional<std::string> rules;
};

// Starts at index 2 because argv[1] is the command, which main reads itself. Options may stand
// before, between or after the positional arguments. An unknown word such as "--x" counts as
// positional, so "build A B --x" has three of them and Build refuses it by its count.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version" || arg == "--date" || arg == "--rules") {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return std::nullopt;
            }
            // Steps over the value as well; otherwise the next round would take it for a
            // positional argument.
            const std::string value = argv[++i];
            if (arg == "--version")
                options.version = value;
            else if (arg == "--date")
                options.date = value;
            else
                options.rules = value;
        } else {
            options.positional.emplace_back(arg);
        }
    }
    return options;
}

// Without a rules file the result is a default Rules, which gives each path priority 1. An empty
// result always comes with a reason in error.
std::optional<qvversion::Rules> LoadRules(const Options& options, std::string& error) {
    if (!options.rules) return qvversion::Rules{};
    const std::optional<std::string> text = engine::ReadFile(*options.rules);
    if (!text) {
        error = "cannot read the rules '" + *options.rules + "'";
        return std::nullopt;
    }
    return qvversion::ReadRules(*text, error);
}

// Gives UTC text such as "2024-06-07T09:05:00Z": 20 characters and the terminator, which fit the
// 32 bytes.
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The tree's entries, or an exit code.
std::optional<std::vector<qvversion::Entry>> Entries(const Options& options, const fs::path& skip,
                                                     int& code) {
    // Reads positional[0] unchecked, so a caller must have tested the number of arguments first,
    // as Build and Shipped do.
    std::error_code ec;
    const fs::path tree = options.positional[0];
    // Must come before fs::canonical below, which throws for a path that does not exist.
    if (!fs::is_directory(tree, ec)) {
        code = Fail(kExitBadInput, "'" + tree.string() + "' is not a folder");
        return std::nullopt;
    }
    std::string error;
    const std::optional<qvversion::Rules> rules = LoadRules(options, error);
    if (!rules) {
        code = Fail(kExitBadInput, error);
        return std::nullopt;
    }
    // ListTree compares whole paths with skip. Shipped resolves skip the same way, so the tree has
    // to be canonical too, or the two spellings of one file would differ.
    auto entries = qvversion::ListTree(fs::canonical(tree), *rules, skip, error);
    if (!entries) code = Fail(kExitBadInput, error);
    return entries;
}

// Compares text, so both paths must already be canonical. The added "/" keeps siblings apart:
// "/t/tree2" begins with "/t/tree" but not with "/t/tree/", so it is outside.
bool IsInside(const fs::path& path, const fs::path& folder) {
    const std::string p = path.generic_string();
    const std::string f = folder.generic_string();
    return p == f || p.starts_with(f + "/");
}

// Lists and hashes the tree first, then copies each distinct content, and writes the list last. A
// failure on the way returns before the list is written, so a new list does not appear ahead of
// the files it names.
int Build(const Options& options) {
    if (options.positional.size() != 2) return Fail(kExitBadInput, "build needs TREE and OUTDIR");
    std::error_code ec;
    // weakly_canonical accepts a folder that does not exist yet and still resolves the part that
    // does.
    const fs::path out = fs::weakly_canonical(fs::absolute(options.positional[1]), ec);
    // An output folder below the tree would be listed as content by the next build. A missing tree
    // skips this test and is reported by Entries.
    if (fs::is_directory(options.positional[0], ec) && IsInside(out, fs::canonical(options.positional[0])))
        return Fail(kExitBadInput, "the output folder must not be inside the tree");
    int code = 0;
    const auto entries = Entries(options, {}, code);
    if (!entries) return code;
    fs::create_directories(out, ec);
    // Looks at the result instead of what create_directories returned, since that is false for a
    // folder that was already there.
    if (!fs::is_directory(out, ec))
        return Fail(kExitFileFailed, "cannot make the folder '" + out.string() + "'");
    const fs::path tree = fs::canonical(options.positional[0]);
    std::set<std::string> stored;
    for (const qvversion::Entry& entry : *entries) {
        if (!stored.insert(entry.md5).second) continue;  // equal bytes are one file on the server
        const std::optional<std::string> bytes = engine::ReadFile(tree / entry.path);
        // ListTree read the file earlier for its hash. Hashing these bytes again ensures that the
        // stored name and the list entry describe what is really written.
        if (!bytes || qvversion::Md5Hex(*bytes) != entry.md5)
            return Fail(kExitFileFailed, "'" + entry.path + "' changed while it was read");
        if (!engine::WriteFileAtomic(out / entry.md5, *bytes))
            return Fail(kExitFileFailed, "cannot write '" + (out / entry.md5).string() + "'");
    }
    const std::string list =
        qvversion::RemoteListJson(options.version, options.date.value_or(UtcNow()), *entries);
    const std::string listMd5 = qvversion::Md5Hex(list);
    if (!engine::WriteFileAtomic(out / listMd5, list))
        return Fail(kExitFileFailed, "cannot write the version list");
    std::printf("%s\n", listMd5.c_str());
    return 0;
}

// Passes its own output path as the one to skip, so a list from an earlier run inside the tree
// does not become an entry of the new one.
int Shipped(const Options& options) {
    if (options.positional.size() != 2) return Fail(kExitBadInput, "shipped needs TREE and OUTFILE");
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(fs::absolute(options.positional[1]), ec);
    int code = 0;
    const auto entries = Entries(options, file, code);
    if (!entries) return code;
    // The error code is not looked at here; the write that follows decides whether the command
    // succeeded.
    fs::create_directories(file.parent_path(), ec);
    if (!engine::WriteFileAtomic(file, qvversion::ShippedListJson(options.version, *entries)))
        return Fail(kExitFileFailed, "cannot write '" + file.string() + "'");
    std::printf("qvversion: %zu entries -> %s\n", entries->size(), file.string().c_str());
    return 0;
}

// Describe recognises the kind from the bytes alone, so the file's name and extension play no
// part.
int Dump(const Options& options) {
    if (options.positional.size() != 1) return Fail(kExitBadInput, "dump needs FILE");
    const std::optional<std::string> bytes = engine::ReadFile(options.positional[0]);
    if (!bytes) return Fail(kExitFileFailed, "cannot read '" + options.positional[0] + "'");
    std::string error;
    const std::optional<std::string> text = qvversion::Describe(*bytes, error);
    if (!text) return Fail(kExitFileFailed, error);
    std::fputs(text->c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsoleEnabled(false);  // reasons are printed by the tool itself
    const char* usage =
        "usage: qvversion build TREE OUTDIR [--version V] [--date TEXT] [--rules FILE] | "
        "qvversion shipped TREE OUTFILE [--version V] [--rules FILE] | qvversion dump FILE";
    if (argc < 2) return Fail(kExitBadInput, usage);
    std::string error;
    const std::optional<Options> options = ParseOptions(argc, argv, error);
    if (!options) return Fail(kExitBadInput, error);
    // Options are parsed before the command is looked at, so "pack --date" complains about the
    // missing value, not about the unknown command.
    const std::string_view command = argv[1];
    if (command == "build") return Build(*options);
    if (command == "shipped") return Shipped(*options);
    if (command == "dump") return Dump(*options);
    return Fail(kExitBadInput, usage);
}
