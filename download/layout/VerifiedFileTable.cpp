/*
 * Holds a table from relative path to size and MD5, and answers whether a file on disk still
 * matches its entry. Load replaces the table and Add puts in single entries. Accepts looks the
 * path up, compares sizes and, unless the level is Listed, goes on to HashMatches, which remembers
 * each verdict with the stamp and MD5 it was reached for. Entries and verdicts have a mutex each,
 * and no method holds both at once.
 */
#include "download/layout/VerifiedFileTable.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "frame/util/QVUtility.h"

namespace QVFramework::Download {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

size_t VerifiedFileTable::Load(const std::string& readWriteRoot) {
    TextMap<Entry> entries;
    const std::string listPath = readWriteRoot + "/" + std::string(kInstalledListName);
    std::error_code ec;
    if (!readWriteRoot.empty() && std::filesystem::is_regular_file(listPath, ec)) {
        try {
            std::ifstream stream(listPath, std::ios::binary);
            LocalVersionListSerializer serializer;
            LocalVersionList list = serializer.Deserialize(stream);
            entries.reserve(list.manifiest.size());
            for (Resource& entry : list.manifiest) {
                if (!StaysInsideRoot(entry.path)) continue;
                // For a path listed twice the last entry wins. HashMatches compares digests with a
                // plain ==, so letter case is settled here and in Add.
                entries.insert_or_assign(std::move(entry.path),
                                         Entry{entry.size, Lower(std::move(entry.md5))});
            }
        } catch (const std::exception& e) {
            // All or nothing: a failure part-way must not leave half a list behind.
            entries.clear();
            Log::Error(e.what());
        }
    }
    const size_t count = entries.size();
    {
        // The list was parsed before taking the lock, so lookups wait only for the swap.
        const std::unique_lock lock(mutex_);
        root_ = readWriteRoot;
        entries_ = std::move(entries);
    }
    // The verdicts were held against the old entries.
    const std::lock_guard lock(verdictMutex_);
    verdicts_.clear();
    return count;
}

void VerifiedFileTable::Add(std::string relativePath, int64_t size, std::string md5) {
    if (!StaysInsideRoot(relativePath)) return;
    const std::unique_lock lock(mutex_);
    entries_.insert_or_assign(std::move(relativePath), Entry{size, Lower(std::move(md5))});
}

void VerifiedFileTable::Clear() {
    {
        const std::unique_lock lock(mutex_);
        entries_.clear();
    }
    const std::lock_guard lock(verdictMutex_);
    verdicts_.clear();
}

size_t VerifiedFileTable::Count() const {
    const std::shared_lock lock(mutex_);
    return entries_.size();
}

bool VerifiedFileTable::Accepts(std::string_view absolutePath, const FileStamp& stamp, VerifyLevel level) {
    std::string md5;
    {
        const std::shared_lock lock(mutex_);
        const std::optional<std::string_view> relative = BelowRoot(absolutePath, root_);
        if (!relative || !StaysInsideRoot(*relative)) return false;
        const auto found = entries_.find(*relative);
        // A listed size of 500 against a stamp of 480 is refused here, without opening the file.
        if (found == entries_.end() || found->second.size != stamp.size) return false;
        if (level == VerifyLevel::Listed) return true;
        // Copied, since the entry may be replaced once the lock is released.
        md5 = found->second.md5;
    }
    return HashMatches(absolutePath, stamp, md5);
}

bool VerifiedFileTable::HashMatches(std::string_view absolutePath, const FileStamp& stamp,
                                    const std::string& md5) {
    {
        const std::lock_guard lock(verdictMutex_);
        const auto found = verdicts_.find(absolutePath);
        // The MD5 is compared too: a hash still running during Load or Add may store its verdict
        // afterwards, and that must not answer for a new digest.
        if (found != verdicts_.end() && found->second.stamp == stamp && found->second.md5 == md5)
            return found->second.matches;
    }
    // Hashed outside the locks: a large bundle must not hold up other lookups.
    bool matches = false;
    try {
        std::ifstream stream(std::string(absolutePath), std::ios::binary);
        // A file that does not open counts as a mismatch.
        if (stream) {
            hashCount_.fetch_add(1, std::memory_order_relaxed);
            matches = QVUtility::MD5Hash(stream) == md5;
        }
    } catch (const std::exception&) {
        matches = false;
    }
    // A file that changed while it was hashed is judged again next time, by its new stamp.
    const std::optional<FileStamp> after = StampOf(std::string(absolutePath));
    if (!after || !(*after == stamp)) return false;
    const std::lock_guard lock(verdictMutex_);
    // Mismatches are kept as well, so a bad file is not read again while its stamp and listed MD5
    // stay the same.
    verdicts_.insert_or_assign(std::string(absolutePath), Verdict{stamp, md5, matches});
    return matches;
}

}  // namespace QVFramework::Download
