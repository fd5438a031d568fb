#pragma once
// Runs a test's chunk; a failing assert in it fails the test with the script's message and traceback.

#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"

namespace QV::test {

inline void RunScript(binding::LuaEnv& env, const std::string& chunk) {
    try {
        env.DoString(chunk, "test");
    } catch (const binding::LuaException& e) {
        ADD_FAILURE() << e.what();
    }
}

}  // namespace QV::test
