/*
 * Checks that a Lua script can create a QV.PbExcelMD5Info, set its filename and Md5 fields and
 * read both back, once RegisterFrameScriptClasses has added the class to the environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "frame/wrap_Frame.h"

namespace QV {
namespace {

TEST(ToolsScriptSurfaceTest, ScriptsMakeAndFillDigestRecords) {
    binding::LuaEnv env;
    RegisterFrameScriptClasses(env);
    env.DoString(
        "local info = QV.PbExcelMD5Info()\n"
        "info.filename = 'hero.pb'\n"
        "info.Md5 = 'ABCDEF'\n"
        "seen = info.filename .. ':' .. info.Md5\n");
    EXPECT_EQ("hero.pb:ABCDEF", env.Global().Get<std::string>("seen"));
}

}  // namespace
}  // namespace QV
