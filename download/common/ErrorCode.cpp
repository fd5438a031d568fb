/*
 * Maps a code to a fixed text, first by a range test and then by a switch. The range test wins, so
 * a new constant between 1 and 999 would give an empty text even with its own case.
 */
#include "download/common/ErrorCode.h"

namespace QVFramework::Download {

std::string ErrorCode::GetErrorMessage(int code) {
    // A failed download's HTTP status carries no text of its own.
    if (code >= 1 && code <= 999) return "";
    switch (code) {
        case HttpTimeout:
            return "http timeout";
        case WriteFileError:
            return "write file error";
        // Two codes share one text here, so the text alone cannot tell 5001 from -3.
        case WrongFileSize:
        case AgentWrongFileSize:
            return "wrong file size";
        case FileVerificationFailed:
        case PackageVerificationFailed:
            return "file verification failed";
        case NetworkUnreachable:
            return "network unreachable";
        case StorageNotEnough:
            return "storage not enough";
        case VersionFileDownloadFailed:
            return "version file download failed";
        case MoveFailedDuringRun:
        case MoveFailedAtEnd:
            return "move failed";
        case AlreadyUpdate:
            return "AlreadyUpdate";
        case Cancel:
            return "Cancel";
        default:
            return "Unknown";
    }
}

}  // namespace QVFramework::Download
