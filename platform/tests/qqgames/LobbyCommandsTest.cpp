/*
 * Tests the parts of the lobby code that need no connection: reading the launch arguments,
 * escaping and writing commands, building the lobby address and deciding whether a program name
 * may be started. The cases are independent of each other and share no state. Results are compared
 * as exact text, so a changed key order or escape fails here.
 */
#include "platform/qqgames/LobbyCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/util/QVUtilityJson.h"

namespace QV::NativeCore {
namespace {

// The fields after args are the expected results; a rule that finds nothing leaves its text empty
// or the port 0.
struct LaunchCase {
    std::vector<std::string> args;
    std::string id, key, pfkey;
    int32_t port;
};

TEST(QQGamesLaunchArgumentsTest, EachRuleReadsItsArgumentAndLaterOnesWin) {
    const LaunchCase cases[] = {
        {{"qvclient", "id=A7", "key=K9", "pfkey=P3", "port=40123"}, "A7", "K9", "P3", 40123},
        {{"pfkey=P3"}, "", "", "P3", 0},                  // contains "key=" but does not start with it
        {{"xport9"}, "", "", "", 9},                      // "port" anywhere, digits only
        {{"port=abc"}, "", "", "", 0},                    // no digits
        {{"port=99999999999"}, "", "", "", 0},            // beyond int32
        {{"id=A1", "id=B2"}, "B2", "", "", 0},            // the later argument wins
        {{"key=id=K"}, "key=K", "id=K", "", 0},           // two rules; each removes only its own text
        {{"id=a=id=b"}, "a=b", "", "", 0},                // every "id=" is removed
        {{"qvclient", "--package", "p"}, "", "", "", 0},  // nothing for the lobby
    };
    for (const LaunchCase& c : cases) {
        std::string line;
        // Joins the arguments with a blank after each, so the sixth case reads "id=A1 id=B2 ".
        for (const std::string& arg : c.args) line += arg + " ";
        const QQGamesLaunchArguments read = QQGamesLaunchArguments::Read(line, c.args);
        SCOPED_TRACE(line);
        EXPECT_EQ(c.id, read.Id);
        EXPECT_EQ(c.key, read.Key);
        EXPECT_EQ(c.pfkey, read.Pfkey);
        EXPECT_EQ(c.port, read.Port);
    }
}

TEST(QQGamesLaunchArgumentsTest, AnEmptyCommandLineIsAnError) {
    try {
        QQGamesLaunchArguments::Read("", {});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("CommandLine is null", e.what());
    }
}

TEST(LobbyCommandsTest, CommandsKeepTheirKeyOrderAndParamsAreDataStrings) {
    const std::string param = R"({"action":"buy","appid":7,"openid":"A 7/é"})";
    // Escaping works on UTF-8 bytes: é is two bytes and becomes %C3%A9, while a blank becomes %20
    // and not a plus sign.
    EXPECT_EQ("%7B%22action%22%3A%22buy%22%2C%22appid%22%3A7%2C%22openid%22%3A%22A%207%2F%C3%A9%22%7D",
              EscapeDataString(param));
    EXPECT_EQ("AZaz09-_.~", EscapeDataString("AZaz09-_.~"));

    using Json = QVFramework::QVUtility::Json;
    // The parameter is escaped before it goes into the command; ToJson itself leaves "a%20b" as it
    // is.
    EXPECT_EQ(R"({"cmd":"pay","param":"a%20b"})", Json::ToJson(ParamCommand{"pay", EscapeDataString("a b")}));
    EXPECT_EQ(R"({"cmd":"open_web","param":"","caption":"News","width":800,"height":600,"url":"https://x/"})",
              Json::ToJson(ExtentionParamCommand{"open_web", "", "News", 800, 600, "https://x/"}));
}

TEST(LobbyCommandsTest, TheLobbyIsReachedOnLoopbackOnlyAndStartsOnlyListedBareNames) {
    EXPECT_EQ("ws://127.0.0.1:40123/websocket/A7", LobbyUrl(40123, "A7"));
    // The slashes, the @ and the colon of the id are escaped, so it stays one path segment and the
    // host remains 127.0.0.1.
    EXPECT_EQ("ws://127.0.0.1:80/websocket/a%2F..%2Fb%40evil.example%3A1",
              LobbyUrl(80, "a/../b@evil.example:1"));

    // ".." is on the list and still refused, so being listed is not enough: the name must also be
    // a bare one.
    const std::vector<std::string> allowed = {"QQGameHelper", ".."};
    const std::pair<const char*, bool> cases[] = {
        {"QQGameHelper", true},
        {"Other", false},
        {"", false},
        {"..", false},
        {"../QQGameHelper", false},
        {"dir/QQGameHelper", false},
        {"C:QQGameHelper", false},
        {"dir\\QQGameHelper", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(expected, ProcessAllowed(name, allowed)) << name;
}

}  // namespace
}  // namespace QV::NativeCore
