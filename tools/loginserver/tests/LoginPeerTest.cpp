/*
 * Exercises LoginPeer in two ways: through its reply-file parser alone, and over real HTTPS with
 * libcurl as the client. The login test writes the peer's CA certificate to a temporary file, and
 * Post hands that file to libcurl and returns the reply text, from which CodeOf and TokenOf pick
 * the fields to compare. Its requests share one peer and build on each other: the guest token and
 * the SMS code obtained first are spent in the case table that follows, so the order of steps
 * matters.
 */
#include "tools/loginserver/LoginPeer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>

#include "tools/testsupport/TempFolder.h"

namespace loginserver {
namespace {

TEST(LoginPeerTest, ReplyFileSetsEachPathAndRefusesWhatItCannotUse) {
    LoginPeer peer;
    std::string error;
    // One file mixes an object body, a plain text body with a delay, and a silent path, so each
    // accepted form of an entry is parsed at least once.
    EXPECT_TRUE(peer.ApplyReplyFile(
        R"({"/full_cfg":{"status":200,"body":{"errno":0}},"/get_notice":{"status":500,"body":"down","delayMs":5},)"
        R"("/role_server_list":{"silent":true}})",
        &error))
        << error;
    struct Case {
        const char* file;
        const char* error;
    };
    // Each file breaks a single rule, and the message is compared in full, so a reworded message
    // in the parser has to be changed here too. A "code" is refused for "/full_cfg" because only
    // login-server paths may be scripted that way.
    const Case bad[] = {
        {"[]", "the reply file is not a JSON object"},
        {R"({"/login/other":{}})", "unknown path or no object: /login/other"},
        {R"({"/full_cfg":{"code":7}})", "/full_cfg: code is a number, for login-server paths"},
        {R"({"credentials":[{"third_plat":"google"}]})",
         "credentials: each has third_plat, third_uid and third_token"},
        {R"({"/full_cfg":{"status":99}})", "/full_cfg: status is 100 to 599"},
        {R"({"/full_cfg":{"delayMs":-1}})", "/full_cfg: delayMs is 0 to 60000"},
        {R"({"/full_cfg":{"silent":1}})", "/full_cfg: silent is true or false"},
    };
    // The same peer and the same error string serve all the cases; each refusal must overwrite the
    // message left by the one before.
    for (const Case& c : bad) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(peer.ApplyReplyFile(c.file, &error));
        EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ("https://127.0.0.1:" + std::to_string(peer.Port()), peer.BaseUrl());
    // Applying reply files sends no HTTP, so nothing may have been recorded.
    EXPECT_TRUE(peer.Requests().empty());
}

// libcurl may deliver a body in several pieces, hence the append. Returning any other number than
// size * count would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A chunked POST trusting only the peer's CA; the reply body.
std::string Post(const LoginPeer& peer, const std::string& caFile, const std::string& path,
                 const std::string& body) {
    std::string reply;
    CURL* curl = curl_easy_init();
    // This header makes libcurl send the body in chunks instead of with a Content-Length; the test
    // later checks that the peer saw it so.
    curl_slist* headers = curl_slist_append(nullptr, "Transfer-Encoding: chunked");
    const std::string url = peer.BaseUrl() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer and measures the text with strlen, so body must outlive the
    // transfer and hold no NUL byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // An HTTP error status still counts as CURLE_OK here, since failing on errors is not switched
    // on; only transport and TLS failures are caught.
    EXPECT_EQ(CURLE_OK, curl_easy_perform(curl));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// Gives -1000 for a reply that is not a JSON object with an integer "code", a value no case
// expects, so a broken reply cannot pass for a real code.
int CodeOf(const std::string& reply) {
    rapidjson::Document doc;
    doc.Parse(reply.c_str());
    return doc.IsObject() && doc.HasMember("code") && doc["code"].IsInt() ? doc["code"].GetInt() : -1000;
}

std::string TokenOf(const std::string& reply) {
    rapidjson::Document doc;
    doc.Parse(reply.c_str());
    return doc.IsObject() && doc.HasMember("qv_token") ? doc["qv_token"].GetString() : "";
}

// The login server accepts only what it issued or was told: its own tokens, the listed credentials and the
// SMS code it made, once.
TEST(LoginPeerTest, LoginServerAcceptsOnlyItsOwnTokensCredentialsAndCodes) {
    testsupport::TempFolder folder;
    LoginPeer peer;
    const std::string ca = folder.Write("ca.pem", peer.Authority().certPem).string();
    std::string error;
    // The empty "/login/sms" object is accepted but scripts nothing: the SMS cases below still get
    // the login server's own codes, 0 and 4.
    ASSERT_TRUE(peer.ApplyReplyFile(
        R"({"credentials":[{"third_plat":"google","third_uid":"g-1","third_token":"gt"}],"/login/sms":{}})",
        &error))
        << error;
    std::string sent;
    // The observer runs on the server's thread and writes a local of this test, which is read only
    // after the POST that triggers it has returned.
    peer.SetSmsObserver(
        [&](const std::string& phone, const std::string& code) { sent = phone + "=" + code; });
    // Visitor, fast, third and SMS logins carry these two sections; the visitor case without them
    // expects code 2, while the bind cases leave them out and still expect 0 or 5.
    const std::string sections = R"("client":{},"game":{})";
    const std::string guest = Post(peer, ca, "/login/visitor", R"({"qvid":"d-1",)" + sections + "}");
    ASSERT_EQ(0, CodeOf(guest)) << guest;
    const std::string token = TokenOf(guest);
    ASSERT_EQ(0u, token.rfind("tk-", 0));
    // The same device logging in again gets a different token. The first one stays valid, as the
    // "/login/fast" case below relies on.
    EXPECT_NE(token, TokenOf(Post(peer, ca, "/login/visitor", R"({"qvid":"d-1",)" + sections + "}")));

    // The "verify" step with an empty code asks for a code to be made; the "login" step in the
    // table spends it.
    ASSERT_EQ(0, CodeOf(Post(peer, ca, "/login/sms",
                             R"({"step":"verify","phone":"13800000000","verifycode":"",)" + sections + "}")));
    ASSERT_EQ(0u, sent.rfind("13800000000=", 0));
    const std::string code = peer.SmsCode("13800000000");
    struct Case {
        const char* path;
        std::string body;
        int code;
    };
    // The last three SMS cases depend on their order: a wrong code gives 4 and leaves the real one
    // usable, the real one then gives 0, and the same one again gives 4 because it is spent.
    const Case cases[] = {
        {"/login/fast", R"({"qv_token":"tk-forged",)" + sections + "}", 5},
        {"/login/fast", R"({"qv_token":")" + token + R"(",)" + sections + "}", 0},
        {"/login/visitor", R"({"qvid":"d-1"})", 2},
        {"/login/third", R"({"third_plat":"google","third_uid":"g-1","third_token":"bad",)" + sections + "}",
         6},
        {"/login/third", R"({"third_plat":"google","third_uid":"g-1","third_token":"gt",)" + sections + "}",
         0},
        {"/bind/third",
         R"({"qv_token":"tk-forged","third_plat":"google","third_uid":"g-1","third_token":"gt"})", 5},
        {"/bind/third",
         R"({"qv_token":")" + token + R"(","third_plat":"google","third_uid":"g-1","third_token":"gt"})", 0},
        {"/login/sms", R"({"step":"login","phone":"13800000000","verifycode":"000000x",)" + sections + "}",
         4},
        {"/login/sms",
         R"({"step":"login","phone":"13800000000","verifycode":")" + code + R"(",)" + sections + "}", 0},
        {"/login/sms",
         R"({"step":"login","phone":"13800000000","verifycode":")" + code + R"(",)" + sections + "}", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        EXPECT_EQ(c.code, CodeOf(Post(peer, ca, c.path, c.body)));
    }
    // Binding the same credential to the same token a second time is used to look at the reply,
    // which must name the provider.
    const std::string bound =
        Post(peer, ca, "/bind/third",
             R"({"qv_token":")" + token + R"(","third_plat":"google","third_uid":"g-1","third_token":"gt"})");
    EXPECT_NE(std::string::npos, bound.find(R"("third_plat":"google")"));
    for (const auto& seen : peer.Requests()) EXPECT_TRUE(seen.chunked) << seen.target;

    // Status 200, no body, code 7. The request lacks the sections and would otherwise get code 2,
    // so a 7 shows that the script takes precedence over the normal checks.
    peer.SetReply("/login/visitor", {200, "", 7});
    EXPECT_EQ(R"({"code":7,"errmsg":"scripted error"})",
              Post(peer, ca, "/login/visitor", R"({"qvid":"d-1"})"));
}

}  // namespace
}  // namespace loginserver
