#pragma once
// The download layer's four files as the content build sees them, written and read here without the
// client's code, so that a fault on either side shows up as a disagreement. See "Version lists and records"
// in docs/formats.md.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvversion {

struct Entry {
    std::string path;  // below the tree, "/" separated
    std::string md5;   // lower-case hexadecimal
    int32_t size = 0;
    int32_t priority = 0;
    std::string zipPath;  // the installed list's archive name; "" for none
};

// Priorities by path: the first rule whose pattern matches wins, else the default. Patterns: "*" any run of
// characters but "/", "**" any run including "/", "?" one character but "/".
struct Rules {
    struct Rule {
        std::string match;
        int32_t priority = 0;
    };
    std::vector<Rule> rules;
    int32_t defaultPriority = 1;

    int32_t PriorityOf(std::string_view path) const;
};

// {"default": n, "rules": [{"match": "...", "priority": n}, ...]}; both members optional, others refused.
std::optional<Rules> ReadRules(const std::string& text, std::string& error);

// Every regular file below the tree, sorted by path, with its MD5, size and priority; `skip` (a path below
// the tree, or empty) is left out. An error for anything that is neither a file nor a folder, or too large.
std::optional<std::vector<Entry>> ListTree(const std::filesystem::path& tree, const Rules& rules,
                                           const std::filesystem::path& skip, std::string& error);

std::string Md5Hex(std::string_view bytes);

// The shipped list's JSON: {"version", "manifiest": [{"zipPath", "path", "assetsPath", "md5", "size",
// "priority"}]}; the remote list's adds "createDate" after "version".
std::string ShippedListJson(const std::string& version, const std::vector<Entry>& entries);
std::string RemoteListJson(const std::string& version, const std::string& createDate,
                           const std::vector<Entry>& entries);

// What `dump` prints of a file of any of the four kinds; an error when it is none of them.
std::optional<std::string> Describe(const std::string& bytes, std::string& error);

}  // namespace qvversion
