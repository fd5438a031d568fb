#pragma once
// One client per data folder: an advisory lock on "qvclient.lock" in the folder, held by the process.

#include <filesystem>
#include <string>

namespace app {

enum class DataFolderClaim {
    Claimed,   // writable, and this process holds its lock until it ends
    InUse,     // another process holds the lock
    Unusable,  // a file cannot be made in it, or the lock file cannot be opened
};

// Takes the folder's lock, then checks that a file can be made in it. The lock is never given back: the
// kernel drops it when the process ends, however it ends (a crash too), so nothing the client does after
// its run (threads stopping, stores closing) overlaps with the next client. Once a process; error says why
// when not Claimed.
DataFolderClaim ClaimDataFolder(const std::filesystem::path& dataDir, std::string* error);

}  // namespace app
