/*
 * Checks the two readers behind a gateway run: one turns a JSON script into a structure, the other
 * reads the initial key from a file. Both return an optional and fill an error string on failure,
 * so the tests look at the value on success and at the text otherwise. One large script is
 * followed member by member into its parsed fields, and small broken scripts must each produce a
 * message naming the fault. Key files are written to a temporary folder and read back. No gateway
 * or socket is started here.
 */
#include "tools/gateway/GatewayScript.h"

#include <gtest/gtest.h>

#include "tools/gateway/tests/TestClient.h"
#include "tools/testsupport/TempFolder.h"

namespace gateway {
namespace {

TEST(GatewayScriptTest, ReadsEveryMemberOfAScript) {
    std::string error;
    // An unknown top-level member is an error, as the next test shows with "prot", so a misspelt
    // name there stops this test with the parser's message instead of being dropped.
    const std::optional<GatewayScript> script = ParseScript(R"({
        "listen": ["127.0.0.2", {"address": "::1", "connection": {"mode": "neverHandshake"}}],
        "port": 4100, "rsaBits": 2048, "maxSeconds": 2.5, "maxConnections": 3,
        "refuse": true, "refuseAfter": 2, "firstSessionId": 5000000000, "maxFrameBytes": 4096,
        "webSocket": true,
        "connections": [
            {"mode": "acceptThenRst"},
            {"heartbeat": "ignore", "heartbeatTime": 77, "data": "ignore", "compress": true,
             "reconnect": "refuse", "refuseErrno": 5, "garbleText": "x", "seqCs": 12, "serverPack": "notJson",
             "version": "reply", "rspVsn": {"vsn": "1.2.3", "cdnUrl": ["http://a"]},
             "steps": [{"on": "frame", "group": 1, "cmd": 2, "nth": 2, "do": [
                 {"action": "send", "group": 1, "cmd": 3, "text": "hi", "compress": true},
                 {"action": "send", "group": 1, "cmd": 4, "size": 3},
                 {"action": "kick", "reason": "bye"}, {"action": "kick", "notJson": "<kick>"},
                 {"action": "otherDevice"}, {"action": "fin"}, {"action": "rst"}, {"action": "zeroLength"},
                 {"action": "length", "value": 4294967295}, {"action": "raw", "hex": "00fF"},
                 {"action": "handshake"}]}]}
        ],
        "defaultConnection": {"version": "wrong", "rspVsn": "not json"}
    })",
                                                            &error);
    ASSERT_TRUE(script) << error;
    // The size is asserted, not merely expected, because the lines below index the vector and
    // would read past a short one.
    ASSERT_EQ(2u, script->listen.size());
    EXPECT_EQ("127.0.0.2", script->listen[0].address);
    // A listen entry may be a bare address or an object. The bare form leaves connection empty,
    // while the object form can carry a connection script for that address alone.
    EXPECT_FALSE(script->listen[0].connection);
    ASSERT_TRUE(script->listen[1].connection);
    EXPECT_EQ(ConnectionScript::Mode::NeverHandshake, script->listen[1].connection->mode);
    EXPECT_EQ(4100, script->port);
    EXPECT_EQ(2048, script->rsaBits);
    EXPECT_DOUBLE_EQ(2.5, script->maxSeconds);
    EXPECT_EQ(3, script->maxConnections);
    EXPECT_TRUE(script->refuse);
    EXPECT_EQ(2, script->refuseAfter);
    // 5000000000 is above 4294967295, so this fails if the session id passes through 32 bits on
    // its way in.
    EXPECT_EQ(5000000000, script->firstSessionId);
    EXPECT_EQ(4096u, script->maxFrameBytes);
    EXPECT_TRUE(script->webSocket);
    ASSERT_EQ(2u, script->connections.size());
    EXPECT_EQ(ConnectionScript::Mode::AcceptThenRst, script->connections[0].mode);

    const ConnectionScript& c = script->connections[1];
    EXPECT_EQ(ConnectionScript::Heartbeat::Ignore, c.heartbeat);
    EXPECT_EQ(77, c.heartbeatTime);
    EXPECT_EQ(ConnectionScript::Data::Ignore, c.data);
    // The connection's "compress" member lands in compressEcho; the one inside a send action is
    // separate and lands in that action's compressed flag.
    EXPECT_TRUE(c.compressEcho);
    EXPECT_EQ(ConnectionScript::Reconnect::Refuse, c.reconnect);
    EXPECT_EQ(5, c.refuseErrno);
    EXPECT_EQ("x", c.garbleText);
    EXPECT_EQ(12u, c.seqCs);
    EXPECT_EQ(ConnectionScript::ServerPack::NotJson, c.serverPack);
    EXPECT_EQ(ConnectionScript::Version::Reply, c.version);
    // An object given as rspVsn is stored as compact JSON text: the spaces after the colons in the
    // script are gone, and the members keep their order.
    EXPECT_EQ(R"({"vsn":"1.2.3","cdnUrl":["http://a"]})", c.rspVsn);
    ASSERT_EQ(1u, c.steps.size());
    const Step& step = c.steps[0];
    EXPECT_EQ(Step::On::Frame, step.on);
    EXPECT_EQ(1, step.group);
    EXPECT_EQ(2, step.cmd);
    EXPECT_EQ(2, step.nth);
    // The step lists eleven actions, and the indexes below follow their order in the script.
    ASSERT_EQ(11u, step.actions.size());
    EXPECT_EQ(Action::Kind::Send, step.actions[0].kind);
    EXPECT_EQ(3, step.actions[0].cmd);
    EXPECT_EQ("hi", step.actions[0].bytes);
    EXPECT_TRUE(step.actions[0].compressed);
    // A send with a size gets generated bytes that count up from zero, so size 3 gives 00 01 02.
    // The explicit length is needed because the literal begins with a NUL, which would otherwise
    // end the string at once.
    EXPECT_EQ(std::string("\x00\x01\x02", 3), step.actions[1].bytes);
    EXPECT_EQ(Action::Kind::Kick, step.actions[2].kind);
    EXPECT_EQ("bye", step.actions[2].bytes);
    // The same "kick" action becomes a different kind when it has notJson in place of reason.
    EXPECT_EQ(Action::Kind::KickNotJson, step.actions[3].kind);
    EXPECT_EQ(Action::Kind::OtherDevice, step.actions[4].kind);
    EXPECT_EQ(Action::Kind::Fin, step.actions[5].kind);
    EXPECT_EQ(Action::Kind::Rst, step.actions[6].kind);
    EXPECT_EQ(Action::Kind::Length, step.actions[7].kind);
    // "zeroLength" has no kind of its own: it is a Length action with the value 0. The next entry,
    // "length", carries its own value, here the largest that fits 32 bits.
    EXPECT_EQ(0u, step.actions[7].length);
    EXPECT_EQ(0xffffffffu, step.actions[8].length);
    // Hex digits are accepted in either case: "00fF" is two bytes, 00 and ff.
    EXPECT_EQ(std::string("\x00\xff", 2), step.actions[9].bytes);
    EXPECT_EQ(Action::Kind::Handshake, step.actions[10].kind);

    EXPECT_EQ(ConnectionScript::Version::Wrong, script->defaultConnection.version);
    // Given as a string, rspVsn is kept as written, even when it is not JSON. That lets a script
    // supply a malformed reply.
    EXPECT_EQ("not json", script->defaultConnection.rspVsn);
}

TEST(GatewayScriptTest, NamesThePlaceOfAScriptError) {
    // Places count from zero. In the case with two connections the empty first one is accepted, so
    // the error names connections[1] and, within it, steps[0].
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[]", "script must be a JSON object"},
        {"{", "script is not JSON"},
        {R"({"prot": 1})", "script: unknown member \"prot\""},
        {R"({"port": 70000})", "script: port must be a whole number from 0 to 65535"},
        {R"({"rsaBits": 1536})", "rsaBits must be 1024 or 2048"},
        {R"({"listen": []})", "listen must be a non-empty array"},
        {R"({"connections": [{"mode": "sometimes"}]})", "connections[0]: mode must be one of \"normal\""},
        {R"({"connections": [{}, {"steps": [{"on": "frame"}]}]})",
         "connections[1].steps[0]: do must be an array"},
        {R"({"defaultConnection": {"steps": [{"do": [{"action": "dance"}]}]}})",
         "defaultConnection.steps[0].do[0]: unknown action \"dance\""},
        {R"({"defaultConnection": {"steps": [{"do": [{"action": "raw", "hex": "abc"}]}]}})",
         "hex must be pairs of hexadecimal digits"},
        {R"({"defaultConnection": {"steps": [{"do": [{"action": "send", "text": "a", "size": 1}]}]}})",
         "give one of text, hex and size"},
        {R"({"defaultConnection": {"seqCs": -1}})", "seqCs must be a whole number from 0 to 4294967295"},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        std::string error;
        EXPECT_FALSE(ParseScript(json, &error));
        // Each expected text is only a part of the message, so a case can leave out the place or
        // the rest of a list, as the mode case does after "normal".
        EXPECT_NE(std::string::npos, error.find(expected)) << error;
    }
}

// The test key is exactly 24 characters long, and the cases are built from it by adding, cutting
// or replacing characters.
TEST(GatewayScriptTest, InitialKeyFileHoldsTwentyFourPrintableCharacters) {
    testsupport::TempFolder folder;
    const std::string key(test::kInitialKey);
    struct Case {
        const char* name;
        std::string content;
        bool valid;
    };
    // One line end, LF or CRLF, may follow the key, but not two. Both "inside" cases keep the
    // length at 24, for example 12 + 1 + 11 with the space, so they test the character alone: a
    // space counts as printable and a tab does not.
    const Case cases[] = {
        {"bare", key, true},
        {"line feed", key + "\n", true},
        {"carriage return and line feed", key + "\r\n", true},
        {"23 characters", key.substr(1), false},
        {"25 characters", key + "x", false},
        {"a space inside", key.substr(0, 12) + " " + key.substr(13), true},
        {"a tab inside", key.substr(0, 23) + "\t", false},
        {"two line ends", key + "\n\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<std::string> read =
            ReadInitialKeyFile(folder.Write("key.txt", c.content), &error);
        EXPECT_EQ(c.valid, read.has_value());
        if (c.valid) {
            // The first 24 characters of the content are the key without its line end, so this
            // also proves that the line end is stripped.
            EXPECT_EQ(c.content.substr(0, 24), *read);
        } else {
            EXPECT_EQ("the initial key file must hold 24 printable ASCII characters", error);
        }
    }
    std::string error;
    // A file that cannot be read has its own message, distinct from the one for bad content.
    EXPECT_FALSE(ReadInitialKeyFile(folder.Path() / "missing.txt", &error));
    EXPECT_NE(std::string::npos, error.find("cannot read the initial key file"));
}

}  // namespace
}  // namespace gateway
