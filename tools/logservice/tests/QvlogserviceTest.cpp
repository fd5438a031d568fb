// The qvlogservice program: its start line and CA file, an upload checked with its own signature and
// printed as it arrives, the filter file, its summary at a stop and at the time bound, its argument errors.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

// Runs the built program as a child process and judges it from outside, by its output, exit code
// and replies to libcurl requests. The first test keeps the child running, reads the port from its
// first line and talks to it through Fetch; the others let it run to its end through RunService.
// Each test has its own temporary folder for the signing text, script and CA file, so they share
// only constants. This text must stay 34 characters long, and the signature in the first test
// holds only for it and the date sent there.
constexpr const char* kSigningText = "Zq8-log-signing-text-for-tests-012";
// A safety net for loaded runs: the service answers on loopback within milliseconds.
constexpr auto kBound = std::chrono::seconds(60);

using ServiceRun = testsupport::ToolRun;

ServiceRun RunService(const std::string& arguments) {
    return testsupport::RunTool(QVLOGSERVICE_PATH, arguments);
}

// Continues after the end of each match, so overlapping ones count once. part must not be empty,
// or the search would never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// libcurl may deliver one body in several calls, hence the append. Returning any number other than
// the bytes received makes it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A plain libcurl request trusting only caFile; the reply body, or "" on a transport failure.
std::string Fetch(const std::string& url, const std::string& caFile, const std::string& form,
                  const std::vector<std::string>& headers) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The service's authority is not in the system's trust store; without this the TLS handshake
    // fails and Fetch returns "".
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);  // only a hung service gets near it
    // Setting the fields turns the request into a POST, while an empty form leaves it a GET.
    // libcurl keeps only the pointer, so form must live until the transfer is done.
    if (!form.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    const CURLcode code = curl_easy_perform(curl);
    // The handle refers to the list without copying it, so it can be freed only after the
    // transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    // An HTTP error status still counts as CURLE_OK, so the body of a 500 would be returned too;
    // "" can mean an empty body as well as a failure.
    return code == CURLE_OK ? body : std::string();
}

// Each upload's line is printed as it arrives, while the service runs; the stop adds the summary.
TEST(QvlogserviceTest, ChecksAnUploadServesTheFilterAndPrintsEachUploadAsItArrives) {
    testsupport::TempFolder folder;
    // The trailing newline makes this run cover the trimming of the signing text; the other tests
    // write the text without one.
    const auto signing = folder.Write("signing.txt", std::string(kSigningText) + "\n");
    // Two scripted replies for three uploads: the first gets error_code 0, the second a 500 with
    // an empty body, and the third the default reply, which depends on the checks.
    const auto script = folder.Write("script.json", R"({"filterDev": {"2006": {"2100410009": ["*"]}},
        "uploads": [{"error_code": 0}, {"status": 500, "reason": "Broken"}]})");
    const std::string caFile = (folder.Path() / "ca.pem").string();
    // The time bound only ends a test that went wrong; the test stops the service itself.
    testsupport::Child service = testsupport::StartChild(
        QVLOGSERVICE_PATH, {"--signing-text-file", signing.string(), "--ca-file", caFile, "--script",
                            script.string(), "--max-seconds", "600", "--max-date-skew", "-1"});
    // The program writes the CA file before it prints this line, so caFile is ready for Fetch from
    // here on.
    ASSERT_TRUE(service.ReadUntil("\n", kBound)) << service.text;
    unsigned port = 0;
    ASSERT_EQ(1, std::sscanf(service.text.c_str(), "port %u", &port)) << service.text;
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    // Decodes to {"event_code":"2100210045","event_name":"sdk_init"}. With no type or game code in
    // it, event_type= and game_cd= are expected to print empty.
    const std::string form =
        "data=%7B%22event_code%22%3A%222100210045%22%2C%22event_name%22%3A%22sdk_init%22%7D";
    // The fixed date passes only because the service was started with --max-date-skew -1; under
    // the program's default of 300 seconds it would print date=bad.
    const std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded",
                                              "X-Wlog-Date: 1650000000",
                                              "Authorization: ec64362c332ed18a220882ad53853039"};
    const std::string good = Fetch(base + "/external/push_log_add_ip", caFile, form, headers);
    EXPECT_TRUE(service.ReadUntil("upload 1: ", kBound)) << service.text;
    EXPECT_NE(std::string::npos,
              service.text.find("upload 1: event_code=2100210045 event_type= event_name=sdk_init game_cd= "
                                "date=ok signature=ok form=ok reply=200 {\"error_code\":0}\n"))
        << service.text;
    const std::string broken = Fetch(base + "/external/push_log_add_ip", caFile, form, headers);
    // Form and date stay the same and only the signature differs, so error_code 103 can come from
    // nothing else.
    const std::string bad =
        Fetch(base + "/external/push_log_add_ip", caFile, form,
              {headers[0], headers[1], "Authorization: 00000000000000000000000000000000"});
    const std::string filter = Fetch(base + "/log_config/switch_dev.json", caFile, "", {});
    EXPECT_TRUE(service.ReadUntil("upload 3: ", kBound)) << service.text;
    EXPECT_EQ(std::string::npos, service.text.find("received ")) << "a summary before the stop";

    // The summary and exit status exist only once the program has ended, so the checks on them
    // come after this.
    service.Stop();
    EXPECT_EQ(0, service.status) << service.text;
    EXPECT_EQ(R"({"error_code":0})", good);
    EXPECT_NE(std::string::npos, bad.find("\"error_code\":103")) << bad;
    // The script's spaces are gone because the program writes the object out again as compact
    // JSON.
    EXPECT_EQ(R"({"2006":{"2100410009":["*"]}})", filter);
    // Two of three are valid: the upload answered with 500 passed its checks, and only the one
    // with the wrong signature is left out.
    EXPECT_TRUE(testsupport::InOrder(
        service.text,
        {"upload 2: event_code=2100210045", "reply=500", "upload 3: event_code=2100210045", "signature=bad",
         "received 3 uploads, 2 with a valid date, signature and form; 1 filter requests"}));
    EXPECT_EQ(1u, Count(service.text, "upload 1: ")) << "each upload is printed once";
    for (const char* secret : {kSigningText, "ec64362c332ed18a220882ad53853039", "PRIVATE KEY"})
        EXPECT_EQ(std::string::npos, service.text.find(secret)) << secret;
}

TEST(QvlogserviceTest, StopsAtItsTimeBoundWithItsSummary) {
    testsupport::TempFolder folder;
    const auto signing = folder.Write("signing.txt", kSigningText);
    // 0.2 seconds become a lifetime of 200 ms. No one stops this run, so it ends only through that
    // bound, and with no client both counts stay 0.
    const ServiceRun run = RunService("--signing-text-file " + signing.string() + " --ca-file " +
                                      (folder.Path() / "ca.pem").string() + " --max-seconds 0.2");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(testsupport::InOrder(
        run.output,
        {"port ", "received 0 uploads, 0 with a valid date, signature and form; 0 filter requests"}));
}

TEST(QvlogserviceTest, ExitsWithTwoOnBadArgumentsAndOneOffLoopback) {
    testsupport::TempFolder folder;
    const auto signing = folder.Write("signing.txt", kSigningText);
    const auto shortText = folder.Write("short.txt", "too-short");
    // Valid JSON with an unknown upload member, so the script is turned down by ApplyScript and
    // not by the parser.
    const auto badScript = folder.Write("bad.json", R"({"uploads": [{"colour": 1}]})");
    const std::string ca = " --ca-file " + (folder.Path() / "ca.pem").string();
    const std::pair<std::string, int> cases[] = {
        {"", 2},
        {"--signing-text-file " + shortText.string() + ca, 2},
        {"--signing-text-file " + signing.string() + ca + " --script " + badScript.string(), 2},
        {"--signing-text-file " + signing.string() + ca + " --bogus", 2},
        {"--signing-text-file " + signing.string() + ca + " --listen 0.0.0.0", 1},
    };
    for (const auto& [arguments, code] : cases) {
        const ServiceRun run = RunService(arguments);
        EXPECT_EQ(code, run.exitCode) << arguments << "\n" << run.output;
    }
}

}  // namespace
