/*
 * Checks the text taken from a captured exception: what() for standard exceptions, a fixed
 * placeholder for other thrown types.
 */
#include "engine/core/ExceptionText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

template <typename Thrown>
std::exception_ptr Caught(Thrown thrown) {
    try {
        // Thrown for real, so that current_exception has an active exception to hold on to.
        throw thrown;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ExceptionTextTest, GivesWhatOfStandardExceptionsAndAPlaceholderForAnythingElse) {
    EXPECT_EQ("bad path", engine::ExceptionText(Caught(std::invalid_argument("bad path"))));
    EXPECT_EQ("unknown exception", engine::ExceptionText(Caught(42)));
    EXPECT_EQ("unknown exception", engine::ExceptionText(Caught(std::string("not a std::exception"))));
}

}  // namespace
