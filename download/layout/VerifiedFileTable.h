#pragma once
// The read-write files the client trusts: those the installed list (read-write root + "/AssetBundle.json")
// names by their path below the root, with their size and MD5. Any thread: the main thread resolves paths
// through it, the updater adds each file that passed its checks.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "download/common/FileStamp.h"

namespace QVFramework::Download {

class VerifiedFileTable {
  public:
    static constexpr std::string_view kInstalledListName = "AssetBundle.json";

    // Replaces the table with the installed list of this root ("/" separated, no trailing "/"). A missing
    // list gives an empty table; an unreadable one too, reported through Log::Error. Returns the entry count.
    size_t Load(const std::string& readWriteRoot);
    // A file that passed the updater's checks, by its path below the root.
    void Add(std::string relativePath, int64_t size, std::string md5);
    void Clear();
    size_t Count() const;

    // Whether the file at this absolute path (below the root), with this stamp, is the listed one: same size;
    // for Hashed also bytes that hash to the listed MD5, hashed again only when its size or mtime changed.
    bool Accepts(std::string_view absolutePath, const FileStamp& stamp, VerifyLevel level);

    // Hashes run so far (each reads a whole file).
    uint64_t HashCount() const { return hashCount_.load(std::memory_order_relaxed); }

  private:
    struct Entry {
        int64_t size = 0;
        std::string md5;
    };
    struct Verdict {
        FileStamp stamp;
        std::string md5;  // the listed MD5 the bytes were held against
        bool matches = false;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename V>
    using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

    bool HashMatches(std::string_view absolutePath, const FileStamp& stamp, const std::string& md5);

    mutable std::shared_mutex mutex_;
    std::string root_;        // guarded by mutex_
    TextMap<Entry> entries_;  // guarded by mutex_
    std::mutex verdictMutex_;
    TextMap<Verdict> verdicts_;  // guarded by verdictMutex_: by absolute path
    std::atomic<uint64_t> hashCount_{0};
};

}  // namespace QVFramework::Download
