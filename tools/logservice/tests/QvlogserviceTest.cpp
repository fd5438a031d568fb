// The qvlogservice program: its start line and CA file, an upload checked with its own signature, the
// filter file, its summary at the time bound and its argument errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <curl/curl.h>

#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

constexpr const char* kSigningText = "Zq8-log-signing-text-for-tests-012";

using ServiceRun = testsupport::ToolRun;

ServiceRun RunService(const std::string& arguments,
                      const std::function<void(const std::string&)>& whileUp = {}) {
    return testsupport::RunTool(QVLOGSERVICE_PATH, arguments, whileUp);
}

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
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    if (!form.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? body : std::string();
}

TEST(QvlogserviceTest, ChecksAnUploadServesTheFilterAndPrintsWhatItReceivedAtItsBound) {
    testsupport::TempFolder folder;
    const auto signing = folder.Write("signing.txt", std::string(kSigningText) + "\n");
    const auto script = folder.Write("script.json", R"({"filterDev": {"2006": {"2100410009": ["*"]}},
        "uploads": [{"error_code": 0}, {"status": 500, "reason": "Broken"}]})");
    const std::string caFile = (folder.Path() / "ca.pem").string();
    std::string good, bad, filter, broken;
    const ServiceRun run = RunService(
        "--signing-text-file " + signing.string() + " --ca-file " + caFile + " --script " + script.string() +
            " --max-seconds 3 --max-date-skew -1",
        [&](const std::string& firstLine) {
            unsigned port = 0;
            ASSERT_EQ(1, std::sscanf(firstLine.c_str(), "port %u", &port)) << firstLine;
            const std::string base = "https://127.0.0.1:" + std::to_string(port);
            const std::string form =
                "data=%7B%22event_code%22%3A%222100210045%22%2C%22event_name%22%3A%22sdk_init%22%7D";
            const std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded",
                                                      "X-Wlog-Date: 1650000000",
                                                      "Authorization: ecc189452389b11aab7284992db541d2"};
            good = Fetch(base + "/external/push_log_add_ip", caFile, form, headers);
            broken = Fetch(base + "/external/push_log_add_ip", caFile, form, headers);
            bad = Fetch(base + "/external/push_log_add_ip", caFile, form,
                        {headers[0], headers[1], "Authorization: 00000000000000000000000000000000"});
            filter = Fetch(base + "/log_config/switch_dev.json", caFile, "", {});
        });
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(R"({"error_code":0})", good);
    EXPECT_NE(std::string::npos, bad.find("\"error_code\":103")) << bad;
    EXPECT_EQ(R"({"2006":{"2100410009":["*"]}})", filter);
    EXPECT_NE(std::string::npos,
              run.output.find("received 3 uploads, 2 with a valid date, signature and form; "
                              "1 filter requests"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("event_code=2100210045 event_type= event_name=sdk_init"));
    EXPECT_NE(std::string::npos, run.output.find("reply=500"));
    EXPECT_NE(std::string::npos, run.output.find("signature=bad"));
    for (const char* secret : {kSigningText, "ecc189452389b11aab7284992db541d2", "PRIVATE KEY"})
        EXPECT_EQ(std::string::npos, run.output.find(secret)) << secret;
}

TEST(QvlogserviceTest, ExitsWithTwoOnBadArgumentsAndOneOffLoopback) {
    testsupport::TempFolder folder;
    const auto signing = folder.Write("signing.txt", kSigningText);
    const auto shortText = folder.Write("short.txt", "too-short");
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
