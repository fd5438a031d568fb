#include "tools/loginserver/LoginPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace loginserver {
namespace {

TEST(LoginPeerTest, ReplyFileSetsEachPathAndRefusesWhatItCannotUse) {
    LoginPeer peer;
    std::string error;
    EXPECT_TRUE(peer.ApplyReplyFile(
        R"({"/full_cfg":{"status":200,"body":{"errno":0}},"/get_notice":{"status":500,"body":"down","delayMs":5},)"
        R"("/role_server_list":{"silent":true}})",
        &error))
        << error;
    struct Case {
        const char* file;
        const char* error;
    };
    const Case bad[] = {
        {"[]", "the reply file is not a JSON object"},
        {R"({"/login/visitor":{}})", "unknown path or no object: /login/visitor"},
        {R"({"/full_cfg":{"status":99}})", "/full_cfg: status is 100 to 599"},
        {R"({"/full_cfg":{"delayMs":-1}})", "/full_cfg: delayMs is 0 to 60000"},
        {R"({"/full_cfg":{"silent":1}})", "/full_cfg: silent is true or false"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(peer.ApplyReplyFile(c.file, &error));
        EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ("https://127.0.0.1:" + std::to_string(peer.Port()), peer.BaseUrl());
    EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace loginserver
