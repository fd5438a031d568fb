/*
 * Checks the text shown for an update's result code and the progress of a file group. A table of
 * codes drives the first test; the second needs no more than two groups.
 */
#include "download/common/ErrorCode.h"

#include <gtest/gtest.h>

#include "download/common/GroupInfo.h"

namespace QVFramework::Download {
namespace {

struct MessageCase {
    int code;
    const char* text;
};
// Some texts have two codes, one positive and one negative. The rows at 0 and 1000 mark the edges
// of the HTTP range: 1 and 999 give an empty text, their outer neighbours "Unknown".
const MessageCase kMessages[] = {
    {1, ""},
    {404, ""},
    {999, ""},  // an HTTP status has no text of its own
    {1001, "http timeout"},
    {2000, "write file error"},
    {5001, "wrong file size"},
    {-3, "wrong file size"},
    {5002, "file verification failed"},
    {-4, "file verification failed"},
    {5003, "network unreachable"},
    {5004, "storage not enough"},
    {-5, "version file download failed"},
    {-6, "move failed"},
    {-7, "move failed"},
    {-2, "AlreadyUpdate"},
    {-1, "Cancel"},
    {0, "Unknown"},  // the check failed, or files failed with codes of their own
    {1000, "Unknown"},
    {-8, "Unknown"},
    {5005, "Unknown"},
};

TEST(ErrorCodeTest, EveryCodeHasItsText) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.text, ErrorCode::GetErrorMessage(c.code));
    }
}

TEST(ErrorCodeTest, AGroupWithNothingToDownloadIsComplete) {
    // No lengths are set here, and the answer must be 1 and not the result of a division by zero.
    GroupInfo empty;
    EXPECT_EQ(1.0f, empty.Progress());
    GroupInfo quarter;
    quarter.currentLength = 250;
    quarter.totalLength = 1000;
    EXPECT_FLOAT_EQ(0.25f, quarter.Progress());
}

}  // namespace
}  // namespace QVFramework::Download
