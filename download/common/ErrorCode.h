#pragma once
// The download layer's codes and their texts: per file (an HTTP status, a time-out, a write, a check) and per
// run (network, storage, version list, promotion, the completion codes).

#include <string>

namespace QVFramework::Download {

class ErrorCode {
  public:
    ErrorCode() = delete;

    static constexpr int HttpTimeout = 1001;
    static constexpr int WriteFileError = 2000;
    static constexpr int WrongFileSize = 5001;
    static constexpr int AgentWrongFileSize = -3;
    static constexpr int FileVerificationFailed = 5002;
    static constexpr int PackageVerificationFailed = -4;
    static constexpr int NetworkUnreachable = 5003;
    static constexpr int StorageNotEnough = 5004;
    static constexpr int VersionFileDownloadFailed = -5;
    static constexpr int MoveFailedDuringRun = -6;
    static constexpr int MoveFailedAtEnd = -7;
    static constexpr int AlreadyUpdate = -2;
    static constexpr int Cancel = -1;

    // "" for an HTTP status (1 to 999), the code's text for the codes above, "Unknown" for any other (0
    // included).
    static std::string GetErrorMessage(int code);
};

}  // namespace QVFramework::Download
