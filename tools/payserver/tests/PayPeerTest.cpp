/*
 * Drives PayPeer both directly, through its static CheckBody, and over its HTTP interface with
 * libcurl. Small builders put together the JSON bodies as raw text, because the checks look at key
 * order and value types as well as content. The request tests save the peer's certificate to a
 * temporary folder, load scripted replies, post, and compare the answer text exactly. The request
 * log read back through Requests() follows the order of the posts, so inserting a post shifts the
 * indexes used further down.
 */
#include "tools/payserver/PayPeer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/TempFolder.h"

namespace payserver {
namespace {

// libcurl may deliver one body in several pieces and does not end them with a null, hence the
// append with an explicit length. Returning any other number than size * count would make the
// transfer fail.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The status stays 0 when no HTTP response arrives, so a failed transfer cannot pass for a 200 or
// a 403.
struct Answer {
    long status = 0;
    std::string body;
};

// A POST trusting only the peer's CA.
Answer Post(const PayPeer& peer, const std::string& caFile, const std::string& path,
            const std::string& body) {
    Answer answer;
    CURL* curl = curl_easy_init();
    const std::string url = peer.BaseUrl() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // Setting the fields also makes the request a POST. libcurl keeps just the pointer and
    // measures the text with strlen, so `body` must outlive the transfer and hold no null byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    // Must be a std::string pointer, since Collect casts it back to that type.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
    // cleanup below also still runs. An HTTP error status such as 403 counts as CURLE_OK here,
    // because CURLOPT_FAILONERROR is not set.
    EXPECT_EQ(CURLE_OK, curl_easy_perform(curl));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

// `uid` is pasted in unquoted: 5 gives a JSON number, which this path accepts, and "\"5\"" gives a
// text, which it rejects. The order id doubles as the third_receipt.
std::string FakeCheck(const std::string& order, const std::string& uid = "5") {
    return R"({"order_id":")" + order +
           R"(","package":"p","plat":"fake","store_id":"s.gem","account":"9","uid":)" + uid +
           R"(,"sid":"1","device_id":"d","third_receipt":")" + order +
           R"(","pay_result":"success","order_create":false,"pay_type":"inapp","pay_price":"12.50"})";
}

// Differs from FakeCheck in having currency as its second key and uid as a text, so the quotes are
// part of the default value.
std::string GoogleCheck(const std::string& order, const std::string& token,
                        const std::string& uid = "\"5\"") {
    return R"({"order_id":")" + order +
           R"(","currency":"USD","package":"p","plat":"google_play","store_id":"s.gem","account":"9","uid":)" +
           uid + R"(,"sid":"1","device_id":"d","third_receipt":")" + token +
           R"(","order_create":false,"pay_type":"inapp","pay_price":"12.50"})";
}

// The transaction travels as third_receipt, followed by receipt_data; uid is a number here.
std::string IosCheck(const std::string& order, const std::string& transaction, const std::string& uid = "5") {
    return R"({"order_id":")" + order +
           R"(","package":"p","plat":"ios","store_id":"s.gem","account":"9","uid":)" + uid +
           R"(,"sid":"1","device_id":"d","third_receipt":")" + transaction +
           R"(","receipt_data":"r","order_create":false,"pay_type":"inapp","pay_price":"12.50"})";
}

// Has the same keys in the same order as IosCheck; what tells the two apart for the body check is
// uid, a text here and a number there.
std::string QQGameCheck(const std::string& order, const std::string& uid = "\"5\"") {
    return R"({"order_id":")" + order +
           R"(","package":"p","plat":"windows","store_id":"","account":"9","uid":)" + uid +
           R"(,"sid":"1","device_id":"d","third_receipt":"","receipt_data":"","order_create":false,)"
           R"("pay_type":"inapp","pay_price":"12.50"})";
}

// Nine keys, with `sandBox` pasted in raw: false gives the accepted boolean, 0 a number that is
// refused.
std::string Prepay(const std::string& order, const std::string& sandBox = "false") {
    return R"({"package":"p","order_id":")" + order +
           R"(","account_id":"A7","third_token":"K9","pf":"qqgame","pfkey":"P3","product_name":"Gem",)"
           R"("product_desc":"A gem","sand_box":)" +
           sandBox + "}";
}

TEST(PayPeerTest, BodiesAreCheckedForKeysOrderAndTypes) {
    struct Case {
        const char* path;
        std::string body;
        // The message expected from CheckBody; empty means the body is accepted.
        std::string wrong;
    };
    // Keys are counted from 1, so uid in second place reads "key 2 is uid, not account". The four
    // check bodies have thirteen keys apiece, so posting one to another's path gets past the key
    // count and shows the first differing name or type instead.
    const Case cases[] = {
        {"/reward_order", R"({"package":"p","account":"9","uid":"5"})", ""},
        {"/reward_order", R"({"package":"p","uid":"5","account":"9"})", "key 2 is uid, not account"},
        {"/reward_order", R"({"package":"p","account":9,"uid":"5"})", "key account has another type"},
        {"/reward_order", R"({"package":"p"})", "expected 3 keys"},
        {"/client_check_payment/fake", FakeCheck("o-1"), ""},
        {"/client_check_payment/fake", FakeCheck("o-1", "\"5\""), "key uid has another type"},
        {"/client_check_payment/fake", "[]", "the body is no JSON object"},
        {"/client_check_payment/google_play", GoogleCheck("o-1", "t-1"), ""},
        {"/client_check_payment/google_play", GoogleCheck("o-1", "t-1", "5"), "key uid has another type"},
        {"/client_check_payment/google_play", FakeCheck("o-1"), "key 2 is package, not currency"},
        {"/client_check_payment/ios", IosCheck("o-1", "x-1"), ""},
        {"/client_check_payment/ios", IosCheck("o-1", "x-1", "\"5\""), "key uid has another type"},
        {"/client_check_payment/ios", GoogleCheck("o-1", "t-1"), "key 2 is currency, not package"},
        {"/client_check_payment/qqgame", QQGameCheck("o-1"), ""},
        {"/client_check_payment/qqgame", QQGameCheck("o-1", "5"), "key uid has another type"},
        {"/client_check_payment/qqgame", IosCheck("o-1", "x-1"), "key uid has another type"},
        {"/prepay/qqgame", Prepay("o-1"), ""},
        {"/prepay/qqgame", Prepay("o-1", "0"), "key sand_box has another type"},
        {"/prepay/qqgame", R"({"package":"p"})", "expected 9 keys"},
    };
    for (const Case& c : cases) {
        // Names the body in a failure message, as the loop reports every case from the same line.
        SCOPED_TRACE(c.body);
        EXPECT_EQ(c.wrong, PayPeer::CheckBody(c.path, c.body));
    }
}

TEST(PayPeerTest, AnswersOrdersAndScriptedChecksAndRefusesFakeUnlessAllowed) {
    testsupport::TempFolder folder;
    PayPeer peer(true);
    // CURLOPT_CAINFO takes a file path, so the certificate has to be on disk before the first
    // post.
    const std::string ca = folder.Write("ca.pem", peer.Authority().certPem).string();
    std::string error;
    // The script covers both kinds of scripted check: o-9 answers normally with code 9, while o-5
    // replaces the HTTP status. Orders not named in it, such as o-1, get code 0.
    ASSERT_TRUE(peer.ApplyReplyFile(
        R"({"orders":[{"order_id":"o-7","store_id":"s.gem"}],"checks":{"o-9":{"code":9},"o-5":{"status":500}}})",
        &error))
        << error;
    EXPECT_EQ(R"({"err_no":0,"req_id":"1","orders":[{"order_id":"o-7","store_id":"s.gem"}]})",
              Post(peer, ca, "/reward_order", R"({"package":"p","account":"9","uid":"5"})").body);
    EXPECT_EQ(R"({"code":0,"errmsg":"","orderid":"o-1","third_receipt":"o-1"})",
              Post(peer, ca, "/client_check_payment/fake", FakeCheck("o-1")).body);
    EXPECT_EQ(R"({"code":9,"errmsg":"scripted","orderid":"o-9","third_receipt":"o-9"})",
              Post(peer, ca, "/client_check_payment/fake", FakeCheck("o-9")).body);
    EXPECT_EQ(500, Post(peer, ca, "/client_check_payment/fake", FakeCheck("o-5")).status);
    // The text "x" as uid breaks the type rule of this path, and the log shows code 1 for it.
    // Posts are made one after another, so back() is the request just sent.
    EXPECT_EQ(1, [&] {
        Post(peer, ca, "/client_check_payment/fake", FakeCheck("o-2", "\"x\""));
        return peer.Requests().back().code;
    }());
    const auto seen = peer.Requests();
    // Five posts so far: the reward query, then o-1, o-9, o-5 and the malformed o-2, which is
    // logged too. Index 2 is therefore o-9. The ASSERT guards the indexing below.
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ("o-9", seen[2].orderId);

    PayPeer strict(false);
    const std::string strictCa = folder.Write("strict.pem", strict.Authority().certPem).string();
    // Without the permission the fake check is refused, while the reward query on the same peer
    // still works.
    EXPECT_EQ(403, Post(strict, strictCa, "/client_check_payment/fake", FakeCheck("o-1")).status);
    EXPECT_EQ(200,
              Post(strict, strictCa, "/reward_order", R"({"package":"p","account":"9","uid":"5"})").status);

    const struct {
        const char* file;
        const char* error;
    } bad[] = {{R"({"checks":{"o":{"code":4}}})", "checks.o: code is 0, 1, 2, 3 or 9"},
               {R"({"orders":[{"order_id":"o"}]})", "orders: each has order_id and store_id"},
               {R"({"other":1})", "unknown key: other"}};
    // The same `error` string serves every round, so the exact comparison also shows that a new
    // message replaces the old one.
    for (const auto& c : bad) {
        EXPECT_FALSE(peer.ApplyReplyFile(c.file, &error));
        EXPECT_EQ(c.error, error);
    }
}

TEST(PayPeerTest, GoogleChecksNameOnlyKnownTokensAndAppStoreChecksEchoTheTransaction) {
    testsupport::TempFolder folder;
    PayPeer peer(false);  // the stores' own checks need no permission
    const std::string ca = folder.Write("ca.pem", peer.Authority().certPem).string();
    std::string error;
    ASSERT_TRUE(peer.ApplyReplyFile(R"({"googleTokens":["t-1"],"checks":{"o-3":{"code":3}}})", &error))
        << error;
    // Adds to the tokens from the reply file instead of replacing them: t-1 is still recognised in
    // the next post.
    peer.AddGoogleToken("t-2");
    EXPECT_EQ(R"({"code":0,"errmsg":"","orderid":"o-1","third_receipt":"t-1"})",
              Post(peer, ca, "/client_check_payment/google_play", GoogleCheck("o-1", "t-1")).body);
    EXPECT_EQ(R"({"code":0,"errmsg":"","orderid":"o-2","third_receipt":"t-2"})",
              Post(peer, ca, "/client_check_payment/google_play", GoogleCheck("o-2", "t-2")).body);
    // An unknown token still gets code 0; the empty third_receipt is the sole difference. A caller
    // that looks at the code alone would miss it.
    EXPECT_EQ(R"({"code":0,"errmsg":"","orderid":"o-4","third_receipt":""})",
              Post(peer, ca, "/client_check_payment/google_play", GoogleCheck("o-4", "t-unknown")).body);
    // The transaction comes back even when the code is a scripted failure.
    EXPECT_EQ(R"({"code":3,"errmsg":"scripted","orderid":"o-3","third_receipt":"x-3"})",
              Post(peer, ca, "/client_check_payment/ios", IosCheck("o-3", "x-3")).body);
    // A Google body has currency where the App Store path expects package, so it is logged with
    // code 1.
    EXPECT_EQ(1, [&] {
        Post(peer, ca, "/client_check_payment/ios", GoogleCheck("o-5", "t-1"));
        return peer.Requests().back().code;
    }());
    EXPECT_FALSE(peer.ApplyReplyFile(R"({"googleTokens":[1]})", &error));
    EXPECT_EQ("googleTokens: a list of texts", error);
}

TEST(PayPeerTest, LobbyPreOrdersAnswerTheirScriptedErrorNumberAndChecksTheirCode) {
    testsupport::TempFolder folder;
    PayPeer peer(false);
    const std::string ca = folder.Write("ca.pem", peer.Authority().certPem).string();
    std::string error;
    // Scripts for pre-orders and for checks are separate maps, both keyed by order id.
    ASSERT_TRUE(peer.ApplyReplyFile(R"({"prepays":{"o-5":{"code":5}},"checks":{"o-3":{"code":3}}})", &error))
        << error;
    EXPECT_EQ(R"({"err_no":0,"pay_url":"https://pay.qv.example/goods/o-1"})",
              Post(peer, ca, "/prepay/qqgame", Prepay("o-1")).body);
    // A scripted pre-order code becomes err_no and leaves pay_url empty; an unscripted order gets
    // a URL ending in its order id.
    EXPECT_EQ(R"({"err_no":5,"pay_url":""})", Post(peer, ca, "/prepay/qqgame", Prepay("o-5")).body);
    // One key instead of nine: err_no 1, with the same wording CheckBody uses for a wrong key
    // count.
    EXPECT_EQ(R"({"err_no":1,"pay_url":"","errmsg":"expected 9 keys"})",
              Post(peer, ca, "/prepay/qqgame", R"({"order_id":"o-1"})").body);
    // third_receipt is empty because QQGameCheck sends it empty.
    EXPECT_EQ(R"({"code":3,"errmsg":"scripted","orderid":"o-3","third_receipt":""})",
              Post(peer, ca, "/client_check_payment/qqgame", QQGameCheck("o-3")).body);
    // Index 1 is the second post, the scripted o-5; the log keeps its err_no as the code.
    EXPECT_EQ("o-5", peer.Requests()[1].orderId);
    EXPECT_EQ(5, peer.Requests()[1].code);
}

}  // namespace
}  // namespace payserver
