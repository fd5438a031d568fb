#pragma once
// Player preferences: small typed key-value pairs kept for the process and persisted in one file.
//
// The store is process-wide. Open(path) loads the file and makes it the target of Save(); the app opens
// "<data folder>/prefs.json" at start. Values stay in memory until Save() or SaveInBackground() writes them
// (atomically). Each key holds one value of one type; reading it as another type, or reading a missing key,
// gives the default. The file (and a kept unreadable copy) is owner-only (0600): it holds the saved login.
// Callable from any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
  public:
    // Replaces the store with the file's content. A missing file starts empty (true). An entry that cannot
    // be read (a value of another type, a group that is no object) is skipped with a warning and the rest
    // kept (false); a file that cannot be read at all (corrupt, another format version) is logged and the
    // store starts empty (false), as for a path that is no regular file (never opened: a FIFO cannot block).
    // A file not read whole is copied beside it as "<file>.bad" (replacing an older copy), since the next
    // Save drops what was not read. First removes the temporary files killed saves of both left.
    static bool Open(const std::filesystem::path& path);
    // The file Save writes; empty before Open.
    static std::filesystem::path Path();

    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes every value to the opened file; false (logged) when none is open or the write failed, in which
    // case the previous file stays as it was.
    static bool Save();
    // Takes the values as they are now and returns at once; the preferences' own thread writes them to the
    // opened file as Save does (a failure is logged there). Saves of either kind land in call order, and one
    // still waiting is replaced by the next, so a burst costs one write. Reads see the values at once; the
    // file has them once WaitForBackgroundSaves returns, before Open reads a file and before a normal exit.
    static void SaveInBackground();
    // Blocks until every save asked for so far is done; false when the latest one failed.
    static bool WaitForBackgroundSaves();
};

}  // namespace engine
