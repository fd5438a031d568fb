#pragma once
// The package update's states; the numbers go on after those of the content update's DownloadState.

#include <cstdint>
#include <string_view>

namespace QVFramework::Download {

enum class ApkDownloadState : int32_t {
    Idle = 0,
    RetryUpdate = 12,
    InvalidLengthOrMd5 = 13,
    Update = 14,
    Success = 15,
    Failed = 16,
    VerifyApk = 17,
};

// The state's name as the logs spell it ("VerifyApk").
constexpr std::string_view ApkDownloadStateName(ApkDownloadState state) {
    switch (state) {
        case ApkDownloadState::Idle:
            return "Idle";
        case ApkDownloadState::RetryUpdate:
            return "RetryUpdate";
        case ApkDownloadState::InvalidLengthOrMd5:
            return "InvalidLengthOrMd5";
        case ApkDownloadState::Update:
            return "Update";
        case ApkDownloadState::Success:
            return "Success";
        case ApkDownloadState::Failed:
            return "Failed";
        case ApkDownloadState::VerifyApk:
            return "VerifyApk";
    }
    return "Unknown";
}

}  // namespace QVFramework::Download
