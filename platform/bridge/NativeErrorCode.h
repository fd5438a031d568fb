#pragma once
// The status codes that native replies carry ("statusCode" of ArgsJsonEntity); 0 is success.

#include <cstdint>

namespace QV::NativeCore {

struct NativeErrorCode {
    static constexpr int32_t CODE_SUCCEED = 0;
    static constexpr int32_t CODE_CANCEL = 1;
    static constexpr int32_t CODE_FAILED = -1;
    static constexpr int32_t CODE_NOPLUGIN = -100;
    static constexpr int32_t CODE_PHONE_GET_FAILED = -101;
    static constexpr int32_t CODE_PHONE_AUTH_FAILED = -102;
    static constexpr int32_t CODE_PHONE_OTHER_LOGIN_WAY = -103;
    static constexpr int32_t BASE_CODE_PHONE = -100;
};

}  // namespace QV::NativeCore
