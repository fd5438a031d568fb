#pragma once
// The states of an update run, as the scripts see them (the numbers are fixed).

namespace QVFramework::Download {

enum class DownloadState : int {
    Idle = 0,            // no run; no progress snapshots are sent
    SpeedCheck = 1,      // racing the content servers
    UpdateVersion = 2,   // downloading the remote version list
    CheckVersion = 3,    // comparing the local copy of the remote version list
    CheckResource = 4,   // checking local files against the lists
    Update = 5,          // downloading and verifying files
    Success = 6,         // everything up to date
    AlreadyUpdated = 7,  // nothing needed downloading
    Failed = 8,          // stopped with an error code
    Cancel = 9,          // has an entry action, but nothing enters it
    DeepCheck = 10,      // checking local files, their content hashes included
    RetryUpdate = 11,    // downloading again after a retry
    CopyTempFiles = 18,  // promoting the staged first pack during the run
};

}  // namespace QVFramework::Download
