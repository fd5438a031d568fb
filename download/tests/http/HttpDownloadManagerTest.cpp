// The download manager over the client's HTTP agent helpers against the local content peer, its log as
// witness: sixteen files on four agents, whole, resumed and as UpdateInfo slices, byte-identical; the
// failures a network brings reach the task with their codes; TLS with the peer's authority only. The test's
// thread ticks the manager as its worker does (ManagerTicker).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/manager/UpdateInfo.h"
#include "download/tests/http/ManagerTicker.h"
#include "download/tests/http/PeerFixtures.h"
#include "engine/core/Log.h"
#include "engine/web/HttpSettings.h"
#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/TestCa.h"

namespace QVFramework::Download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a real DownloadManager and checks each download from three sides: the outcome its events
// report, the files left on disk and the requests the peer logged. A test calls StartPeer and
// StartManager first, serves or plants content, queues tasks, then calls PumpUntilEnded, whose
// ticks drive the manager while the event handlers fill outcomes_ by serial id. A slice and a
// whole file are both tasks with a serial of their own, so a sliced file has several outcomes.
// Downloads grow in a partial named after the output path plus ".download", and much of the
// checking is about whether that name or the final one exists afterwards.
constexpr auto kBound = 120s;  // generous: only a fault reaches it

using test::Pattern;
using test::ReadAll;
using test::RefusingPort;

// How one task ended, as the manager's events told it.
struct Outcome {
    // Success and failure both set this, so waiting looks at it alone; a failed task is one with
    // ended true and success still false.
    bool ended = false;
    bool success = false;
    int64_t currentLength = 0;  // success: the length the manager reported
    int64_t updateBytes = 0;    // the sum of its DownloadUpdate deltas
    // Stays 0 unless the failure event fills it. The tests meet HTTP statuses such as 404, 1001
    // for transport failures and timeouts, and -3 for a reply longer than its slice.
    int code = 0;
    std::string message;
};

class HttpDownloadManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        // The read timeout and the HTTP settings are static state that outlives a fixture. The
        // value is saved here and put back in TearDown so that a test which shortens it does not
        // affect the next one.
        readTimeout_ = WDownload::ReadTimeout();
    }
    void TearDown() override {
        // The ticker's destructor calls SetWakeUp on the manager, so it must run while the manager
        // still exists. The manager goes next, before the settings are restored and before the
        // peer, which lives until the fixture's members are destroyed.
        ticker_.reset();
        manager_.reset();
        WDownload::SetReadTimeout(readTimeout_);
        engine::HttpSettings::Clear();
        engine::Log::SetConsoleEnabled(true);
    }

    void StartPeer(bool tls = false) {
        contentserver::Options options;
        // The prefix name must match the one Url passes to BaseUrl. Files are found in served_, so
        // Serve may add them while the peer is already running.
        options.prefixes = {{"cdn", served_, 0}};
        options.tls = tls;
        peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
    }
    // Four agents over helpers from the download layer's factory, woken by their network side.
    void StartManager() {
        manager_ = std::make_unique<DownloadManager>();
        // HttpAgentHelper() returns a factory and the second pair of parentheses calls it, giving
        // each agent a helper of its own.
        for (int i = 0; i < 4; ++i) manager_->AddDownloadAgentHelper(WDownload::HttpAgentHelper()());
        ticker_ = std::make_unique<test::ManagerTicker>(*manager_);
        manager_->AddDownloadUpdate([this](IDownloadManager&, const DownloadUpdateEventArgs& e) {
            // Indexing creates the entry on a task's first event. Deltas count fetched bytes, so a
            // resumed task sums to less than its file's length.
            outcomes_[e.SerialId()].updateBytes += e.DeltaLength();
        });
        manager_->AddDownloadSuccess([this](IDownloadManager&, const DownloadSuccessEventArgs& e) {
            Outcome& o = outcomes_[e.SerialId()];
            o.ended = o.success = true;
            o.currentLength = e.CurrentLength();
        });
        manager_->AddDownloadFailure([this](IDownloadManager&, const DownloadFailureEventArgs& e) {
            Outcome& o = outcomes_[e.SerialId()];
            o.ended = true;
            o.code = e.ErrorCode();
            o.message = e.ErrorMessage();
        });
    }

    std::string Serve(const std::string& name, size_t size, int seed) {
        std::string bytes = Pattern(size, seed);
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before any request can ask for them. The returned copy is what the tests compare the
        // download with.
        std::ofstream(served_ / name, std::ios::binary) << bytes;
        return bytes;
    }
    // A partial file an earlier run left.
    void Plant(const std::string& name, const std::string& bytes) const {
        std::ofstream(Out(name) + ".download", std::ios::binary) << bytes;
    }
    std::string Url(const std::string& name) const { return peer_->BaseUrl("cdn") + "/" + name; }
    std::string Out(const std::string& name) const { return (out_ / name).string(); }

    // Every slice of the record as a task of its own; the record rides along as the tasks' user data.
    std::vector<int> AddSlices(const std::shared_ptr<UpdateInfo>& info, const std::string& name) {
        std::vector<int> serials;
        // The serials come back in slice order, one per slice, which lets a caller step over a
        // sliced file by its number of ranges.
        for (const std::shared_ptr<DownloadInfo>& slice : info->GetDownloadInfo()->DownloadInfos)
            serials.push_back(manager_->AddDownload(info->ResourcePath(), Url(name), "", 0, std::any(info),
                                                    nullptr, slice));
        return serials;
    }
    std::shared_ptr<UpdateInfo> Record(const std::string& name, int32_t size) {
        // The digests are labels made from the name, not hashes of the content, so the tests have
        // to compare the bytes themselves.
        return std::make_shared<UpdateInfo>(ResourceName(name), size, "md5-" + name, size, "cmd5-" + name,
                                            Out(name), false);
    }

    // Ticks until every task given has ended.
    bool PumpUntilEnded(const std::vector<int>& serials) {
        return ticker_->Run(
            [&] {
                // A task that has had no event yet gets a default entry here, with ended false,
                // and so keeps the loop ticking. Run asks after each tick and gives up with false
                // once kBound has passed.
                for (int serial : serials)
                    if (!outcomes_[serial].ended) return false;
                return true;
            },
            kBound);
    }
    std::vector<contentserver::LogEntry> LogOf(size_t n) {
        // A task's end on the client does not prove that the peer has logged the request yet,
        // hence the wait. EXPECT is used because ASSERT needs a function returning void; callers
        // assert the log's size before they index into it.
        EXPECT_TRUE(peer_->WaitForLog(n, kBound));
        return peer_->Log();
    }
    static std::map<std::string, std::vector<contentserver::LogEntry>> ByPath(
        const std::vector<contentserver::LogEntry>& log) {
        std::map<std::string, std::vector<contentserver::LogEntry>> byPath;
        // Keys are paths as the peer logs them, a slash and the file name. Requests for one path
        // keep their log order, which varies between runs when slices go out on several agents.
        for (const auto& entry : log) byPath[entry.path].push_back(entry);
        return byPath;
    }

    testsupport::TempFolder folder_;
    // Members are initialised in declaration order, so folder_ has to stay above this and out_.
    // The lambda creates the directory before anything writes to it.
    const fs::path served_ = [this] {
        fs::create_directories(folder_.Path() / "served");
        return folder_.Path() / "served";
    }();
    const fs::path out_ = [this] {
        fs::create_directories(folder_.Path() / "out");
        return folder_.Path() / "out";
    }();
    std::unique_ptr<contentserver::ContentPeer> peer_;
    std::unique_ptr<DownloadManager> manager_;
    std::unique_ptr<test::ManagerTicker> ticker_;  // goes before the manager
    std::map<int, Outcome> outcomes_;              // the ticking thread's: the test's own
    int readTimeout_ = 0;
};

TEST_F(HttpDownloadManagerTest, SixteenFilesOnFourAgentsArriveByteIdenticalWholeResumedAndSliced) {
    struct File {
        std::string name;
        size_t size;
        bool sliced;        // through an UpdateInfo, cut by the adapter
        size_t onDisk = 0;  // a partial of that many bytes left by an earlier run
    };
    // Sizes sit on and around 1 MiB (1048576) and its multiples, where an error of one byte would
    // show. The r1048576 case has 1048575 bytes on disk and so fetches a single byte; r3000000
    // fetches 3000000 - 1234567 = 1765433.
    const std::vector<File> files = {
        {"s7000001", 7000001, true},
        {"s5242880", 5242880, true},
        {"s10485761", 10485761, true},
        {"w1", 1, false},
        {"w1000", 1000, false},
        {"w65536", 65536, false},
        {"w1048575", 1048575, false},
        {"w1048577", 1048577, false},
        {"w2500000", 2500000, false},
        {"w300001", 300001, false},
        {"w777777", 777777, false},
        {"w1500000", 1500000, false},
        {"r3000000", 3000000, false, 1234567},
        {"r1048576", 1048576, false, 1048575},
        {"w4000000", 4000000, false},
        {"w12345", 12345, false},
    };
    StartPeer();
    StartManager();
    std::map<std::string, std::string> content;
    std::vector<int> serials;
    std::map<std::string, std::shared_ptr<UpdateInfo>> records;
    int64_t expectedServed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        // The index serves as the seed, so files differ from each other and bytes landing in the
        // wrong file are noticed.
        content[f.name] = Serve(f.name, f.size, static_cast<int>(i));
        expectedServed += static_cast<int64_t>(f.size - f.onDisk);
        // The partial has to be in place before the task is added. It is a true prefix of the
        // content, since the finished file is compared as a whole.
        if (f.onDisk > 0) Plant(f.name, content[f.name].substr(0, f.onDisk));
        if (f.sliced) {
            records[f.name] = Record(f.name, static_cast<int32_t>(f.size));
            for (int serial : AddSlices(records[f.name], f.name)) serials.push_back(serial);
        } else {
            serials.push_back(manager_->AddDownload(Out(f.name), Url(f.name)));
        }
    }
    ASSERT_TRUE(PumpUntilEnded(serials));
    for (int serial : serials) {
        SCOPED_TRACE(serial);
        EXPECT_TRUE(outcomes_[serial].success) << outcomes_[serial].code << " " << outcomes_[serial].message;
    }

    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        // A record's partial stays for its updater; everything else is renamed onto its path.
        const fs::path landed = f.sliced ? fs::path(Out(f.name) + ".download") : fs::path(Out(f.name));
        EXPECT_TRUE(ReadAll(landed) == content[f.name]);
        if (!f.sliced) {
            EXPECT_FALSE(fs::exists(Out(f.name) + ".download"));
        }
    }

    // One request per whole file and per slice, with the range each needs, each served completely once.
    const auto log = LogOf(serials.size());
    // Equality also catches a request made twice, which would leave the files correct and show
    // only here.
    ASSERT_EQ(serials.size(), log.size());
    int64_t served = 0;
    for (const auto& entry : log) {
        EXPECT_EQ("complete", entry.end) << entry.path;
        served += entry.bytes;
    }
    EXPECT_EQ(expectedServed, served);
    auto byPath = ByPath(log);
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> ranges;
        for (const auto& entry : byPath["/" + f.name]) ranges.push_back(entry.range);
        std::sort(ranges.begin(), ranges.end());
        if (f.sliced) {
            std::vector<std::string> expected;
            // EndPosition is exclusive while the end of an HTTP range is inclusive, hence the
            // minus one: a slice from 0 to 3500000 is asked for as bytes=0-3499999.
            for (const FileRangeInfo& range : records[f.name]->FileRanges())
                expected.push_back("bytes=" + std::to_string(range.StartPosition) + "-" +
                                   std::to_string(range.EndPosition - 1));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, ranges);
        } else if (f.onDisk > 0) {
            // A resumed file asks with an open end, from the first byte it lacks: bytes=1234567-
            // for r3000000. A file fetched from nothing sends no range at all.
            EXPECT_EQ(std::vector<std::string>{"bytes=" + std::to_string(f.onDisk) + "-"}, ranges);
        } else {
            EXPECT_EQ(std::vector<std::string>{""}, ranges);
        }
    }
    // The check above takes its expectation from the record, so it would follow a changed cut.
    // These literals pin the cut itself: 7000001 bytes become slices of 3500000 and 3500001.
    EXPECT_EQ((std::vector<std::string>{"bytes=0-3499999", "bytes=3500000-7000000"}), [&] {
        std::vector<std::string> r;
        for (const auto& entry : byPath["/s7000001"]) r.push_back(entry.range);
        std::sort(r.begin(), r.end());
        return r;
    }());
    // What the manager reported: each task's updates add up to what it fetched.
    for (size_t i = 0, s = 0; i < files.size(); ++i) {
        const File& f = files[i];
        if (f.sliced) {
            s += records[f.name]->FileRanges().size();
            continue;
        }
        const Outcome& o = outcomes_[serials[s++]];
        // Updates count only what was fetched, while the final length includes what was on disk:
        // 1765433 against 3000000 for r3000000.
        EXPECT_EQ(static_cast<int64_t>(f.size - f.onDisk), o.updateBytes) << f.name;
        EXPECT_EQ(static_cast<int64_t>(f.size), o.currentLength) << f.name;
    }
}

TEST_F(HttpDownloadManagerTest, NetworkFailuresReachTheTaskWithTheirCodes) {
    struct FailureCase {
        const char* name;
        const char* knobs;  // members of the knob for the file's path; empty: none
        bool sliced;
        size_t onDisk;  // a partial left before
        int code;
        const char* message;  // null: the transport's own text, not empty
        const char* logEnd;   // how the peer saw the request end
        bool partialAfter;    // the partial file is still there
    };
    // Stall and drop share code 1001, so the message tells them apart. In past416 the partial is
    // already as long as the file, so its range starts past the last byte, and this is the one
    // case where the partial is gone afterwards. With ignoreRange a slice is answered with the
    // whole 6000000 bytes; how the peer sees that end is left unchecked.
    const FailureCase cases[] = {
        {"stall", R"("stallAfterBytes": 300000)", false, 0, 1001, "Download Timeout StateMsg: Error",
         "stalled", true},
        {"drop", R"("dropAfterBytes": 300000)", false, 0, 1001, nullptr, "dropped", true},
        {"status500", R"("status": 500)", false, 0, 500, "Internal Server Error", "complete", true},
        {"missing404", R"("status": 404)", false, 1000, 404, "Not Found", "complete", true},
        {"past416", "", false, 2000000, 416, "Range Not Satisfiable", "complete", false},
        {"ignoreRange", R"("ignoreRange": true)", true, 0, -3, "Length bigger than needed", "", true},
    };
    WDownload::SetReadTimeout(1);  // the manager copies it when made
    StartPeer();
    StartManager();
    // Confirms the manager took the short timeout before the stall case depends on it.
    ASSERT_EQ(1.0f, manager_->Timeout());
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = c.sliced ? 6000000 : 2000000;
        const std::string content = Serve(c.name, size, 7);
        std::string error;
        // Builds a JSON array with one fault bound to this case's path, such as [{"path":
        // "/stall", "stallAfterBytes": 300000}], or an empty array when the case needs none.
        const std::string knobs =
            *c.knobs == '\0' ? "[]" : std::string(R"([{"path": "/)") + c.name + R"(", )" + c.knobs + "}]";
        ASSERT_TRUE(peer_->SetFaults(knobs, error)) << error;
        // The log keeps growing over the cases, so each one remembers where its own entries begin,
        // before its tasks are added.
        const size_t logBefore = peer_->Log().size();
        if (c.onDisk > 0) Plant(c.name, content.substr(0, c.onDisk));
        std::vector<int> serials;
        if (c.sliced) {
            serials = AddSlices(Record(c.name, static_cast<int32_t>(size)), c.name);
        } else {
            serials.push_back(manager_->AddDownload(Out(c.name), Url(c.name)));
        }
        ASSERT_TRUE(PumpUntilEnded(serials));
        for (int serial : serials) {
            const Outcome& o = outcomes_[serial];
            EXPECT_FALSE(o.success);
            EXPECT_EQ(c.code, o.code);
            if (c.message != nullptr) {
                EXPECT_EQ(c.message, o.message);
            } else {
                EXPECT_FALSE(o.message.empty());
                EXPECT_NE("Download Timeout StateMsg: Error", o.message);
            }
        }
        EXPECT_EQ(c.partialAfter, fs::exists(Out(c.name) + ".download"));
        // A failed download must never appear under its final name, whether or not its partial is
        // kept.
        EXPECT_FALSE(fs::exists(Out(c.name)));
        const auto log = LogOf(logBefore + serials.size());
        ASSERT_EQ(logBefore + serials.size(), log.size());
        for (size_t i = logBefore; i < log.size(); ++i) {
            EXPECT_EQ("/" + std::string(c.name), log[i].path);
            if (*c.logEnd != '\0') {
                EXPECT_EQ(c.logEnd, log[i].end);
            }
            if (c.sliced) {
                EXPECT_FALSE(log[i].range.empty());
                // The request did carry a range, yet the status is 200 and not 206: the fault was
                // applied and the client had to notice the excess itself.
                EXPECT_EQ(200, log[i].status) << "the whole file for a range";
            }
            if (c.onDisk > 0) {
                EXPECT_EQ("bytes=" + std::to_string(c.onDisk) + "-", log[i].range);
            }
        }
    }

    // A port nobody listens on: a transport failure, with its text.
    const RefusingPort refusing;
    const int serial = manager_->AddDownload(
        Out("refused"), "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/refused");
    ASSERT_TRUE(PumpUntilEnded({serial}));
    EXPECT_EQ(1001, outcomes_[serial].code);
    // The first letter is left out so that both "Connect" and "connect" match in the transport's
    // text.
    EXPECT_NE(std::string::npos, outcomes_[serial].message.find("onnect")) << outcomes_[serial].message;
}

TEST_F(HttpDownloadManagerTest, TlsIsAcceptedWithThePeersAuthorityInTheCaFileOnly) {
    StartPeer(true);
    StartManager();
    const std::string whole = Serve("whole", 1500000, 3);
    const std::string sliced = Serve("sliced", 5242880, 4);
    const fs::path trusted = folder_.Write("ca/peer.pem", peer_->Authority().certPem);
    const fs::path stranger = folder_.Write("ca/other.pem", testsupport::MakeAuthority().certPem);

    // Set after the manager was started, and changed again below on the same manager, so the test
    // also needs a new CA file to count for later downloads without a restart.
    engine::HttpSettings::Set({trusted.string()});
    std::vector<int> serials = AddSlices(Record("sliced", 5242880), "sliced");
    serials.push_back(manager_->AddDownload(Out("whole"), Url("whole")));
    ASSERT_TRUE(PumpUntilEnded(serials));
    for (int serial : serials) EXPECT_TRUE(outcomes_[serial].success) << outcomes_[serial].message;
    EXPECT_TRUE(ReadAll(Out("whole")) == whole);
    EXPECT_TRUE(ReadAll(Out("sliced") + ".download") == sliced);
    // Two slices of the 5242880-byte file and one whole file make three requests.
    EXPECT_EQ(3u, LogOf(3).size());

    engine::HttpSettings::Set({stranger.string()});
    // The same URL has just succeeded, so the authority is what differs. The new output name keeps
    // the finished file from playing a part.
    const int refused = manager_->AddDownload(Out("again"), Url("whole"));
    ASSERT_TRUE(PumpUntilEnded({refused}));
    EXPECT_EQ(1001, outcomes_[refused].code);
    EXPECT_FALSE(outcomes_[refused].message.empty());
    EXPECT_FALSE(fs::exists(Out("again")));
    // The connection fails in the TLS handshake, before any HTTP request is sent, so the log still
    // holds the three earlier entries.
    EXPECT_EQ(3u, peer_->Log().size()) << "no request got through";
}

}  // namespace
}  // namespace QVFramework::Download
