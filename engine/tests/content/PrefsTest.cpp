#include "engine/content/Prefs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/tests/content/PrefsSaveLoop.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The pid of a process that has ended.
pid_t GonePid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

class PrefsTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        file = folder.Path() / "prefs.json";
        ASSERT_TRUE(Prefs::Open(file));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    testsupport::TempFolder folder;
    std::filesystem::path file;
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    Prefs::SetString("ClientSessionID", std::string("a\0b\"\xe4", 5));
    Prefs::SetInt("serverid", -2147483647 - 1);
    Prefs::SetFloat("volume", 0.1f);
    Prefs::SetString("gone", "x");
    Prefs::DeleteKey("gone");
    ASSERT_TRUE(Prefs::Save());

    Prefs::DeleteAll();  // the running process forgets; the file keeps them
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(std::string("a\0b\"\xe4", 5), Prefs::GetString("ClientSessionID"));
    EXPECT_EQ(-2147483647 - 1, Prefs::GetInt("serverid"));
    EXPECT_EQ(0.1f, Prefs::GetFloat("volume"));
    EXPECT_FALSE(Prefs::HasKey("gone"));
}

// The file holds the saved login: owner-only when created, and again when a save replaces a wider one.
TEST_F(PrefsTest, FileIsOwnerOnlyWhenCreatedAndWhenRewritten) {
    auto modeOf = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(0, ::stat(path.c_str(), &info));
        return info.st_mode & 0777;
    };
    Prefs::SetString("WLogin_Auto_Login_Key", "{}");
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(0600u, modeOf(file));
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    Prefs::SetString("AccountID", "7031");
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(0600u, modeOf(file));
    // Other files keep the shared mode.
    ASSERT_TRUE(WriteFileAtomic(folder.Path() / "other.txt", "x"));
    EXPECT_EQ(0644u & ~static_cast<unsigned>(CurrentUmask()), modeOf(folder.Path() / "other.txt"));
}

TEST_F(PrefsTest, AbsentKeysAndOtherTypesGiveTheDefault) {
    Prefs::SetInt("serverid", 6);
    EXPECT_EQ(0, Prefs::GetInt("missing"));
    EXPECT_EQ(7, Prefs::GetInt("missing", 7));
    EXPECT_EQ("", Prefs::GetString("missing"));
    EXPECT_EQ("dflt", Prefs::GetString("serverid", "dflt"));  // an int is no string
    EXPECT_EQ(1.5f, Prefs::GetFloat("serverid", 1.5f));
    EXPECT_TRUE(Prefs::HasKey("serverid"));

    Prefs::SetString("serverid", "six");  // a key holds one value: the new type replaces the old
    EXPECT_EQ(0, Prefs::GetInt("serverid"));
    EXPECT_EQ("six", Prefs::GetString("serverid"));
}

TEST_F(PrefsTest, SaveInterruptedBeforeRenameLeavesThePreviousFile) {
    Prefs::SetString("hotupdate_version", "1.0.3");
    ASSERT_TRUE(Prefs::Save());
    const auto saved = ReadFile(file);
    ASSERT_TRUE(saved);
    // A crash between writing the temporary file and renaming it leaves a torn temporary file beside it.
    folder.Write("prefs.json.tmp.999.0", saved->substr(0, saved->size() / 2));

    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ("1.0.3", Prefs::GetString("hotupdate_version"));
    Prefs::SetString("hotupdate_version", "1.0.4");
    ASSERT_TRUE(Prefs::Save());  // a stale temporary file does not stand in the way
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ("1.0.4", Prefs::GetString("hotupdate_version"));
}

TEST_F(PrefsTest, CorruptFileIsLoggedAndKeptUntilTheNextSave) {
    folder.Write("prefs.json", "{\"strings\": {\"a\": ");
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(file));
    EXPECT_TRUE(log.Contains(LogType::Error, "is corrupt"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ("{\"strings\": {\"a\": ", *ReadFile(file));

    Prefs::SetInt("serverid", 1);
    ASSERT_TRUE(Prefs::Save());
    ASSERT_TRUE(Prefs::Open(file));
    EXPECT_EQ(1, Prefs::GetInt("serverid"));
}

TEST_F(PrefsTest, FailedSaveIsReportedAndLeavesNoTemporaryFile) {
    // A folder where the file should be: the rename over it fails after the temporary file was written.
    const auto target = folder.Path() / "blocked";
    folder.Write("blocked/keep", "x");
    EXPECT_FALSE(Prefs::Open(target));  // not a readable file, yet the save target
    const struct {
        const char* name;
        bool (*save)();
    } kinds[] = {
        {"on the calling thread", [] { return Prefs::Save(); }},
        {"in the background",
         [] {
             Prefs::SaveInBackground();
             return Prefs::WaitForBackgroundSaves();
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Prefs::SetInt("serverid", 2);
        LogCapture log;
        EXPECT_FALSE(kind.save());
        EXPECT_TRUE(log.Contains(LogType::Error, "renaming failed"));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"blocked"}, names);
    }
}

// Each save writes the values as they were when it was asked for, and the file ends with the latest one
// asked for, whichever kind each was: a background save still waiting never lands over a later one.
TEST_F(PrefsTest, SavesOfBothKindsLandInCallOrderWithTheValuesOfTheirCall) {
    int n = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int burst = 0; burst <= round % 4; ++burst) {
            Prefs::SetInt("n", ++n);
            Prefs::SaveInBackground();
        }
        const bool lastOnCallingThread = round % 2 == 0;
        Prefs::SetInt("n", ++n);
        if (lastOnCallingThread)
            ASSERT_TRUE(Prefs::Save());
        else
            Prefs::SaveInBackground();
        Prefs::SetInt("n", -n);  // asked for by no save
        EXPECT_EQ(-n, Prefs::GetInt("n")) << "reads see the values at once";
        ASSERT_TRUE(Prefs::WaitForBackgroundSaves());
        ASSERT_TRUE(Prefs::Open(file));
        EXPECT_EQ(n, Prefs::GetInt("n"));
    }
}

// Saves asked for from several threads at once: the last one asked for holds every thread's last value.
TEST_F(PrefsTest, BackgroundSavesFromSeveralThreadsKeepEveryThreadsLastValue) {
    constexpr int kThreads = 4;
    constexpr int kSaves = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string key = "thread" + std::to_string(t);
            for (int i = 1; i <= kSaves; ++i) {
                Prefs::SetInt(key, i);
                if (i % 50 == 0)
                    Prefs::Save();
                else
                    Prefs::SaveInBackground();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(Prefs::WaitForBackgroundSaves());
    ASSERT_TRUE(Prefs::Open(file));
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kSaves, Prefs::GetInt("thread" + std::to_string(t))) << t;
    EXPECT_EQ(std::vector<std::string>{"prefs.json"}, Names(folder.Path()));
}

TEST_F(PrefsTest, CorruptFileIsKeptBesideAsBad) {
    const std::string torn = R"({"version": 1, "ints": {"serverid": 6)";
    folder.Write("prefs.json", torn);
    EXPECT_FALSE(Prefs::Open(file));
    Prefs::SetInt("serverid", 1);
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(torn, ReadFile(folder.Path() / "prefs.json.bad").value_or("none"));
}

// One bad entry costs itself: the rest is read, each skipped entry is named, and the file as it was stays
// beside the one the next save writes.
TEST_F(PrefsTest, UnreadableEntriesAreSkippedWithAWarningAndTheRestKept) {
    const std::string text = R"({"version": 1,
        "strings": {"ClientSessionID": "abc", "number": 5},
        "ints": {"serverid": 6, "fraction": 1.5, "huge": 4294967296, "text": "7"},
        "floats": {"volume": 0.5, "word": "loud", "far": 1e300},
        "unknown": {"kept": "out"}})";
    folder.Write("prefs.json", text);
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(file));
    EXPECT_EQ("abc", Prefs::GetString("ClientSessionID"));
    EXPECT_EQ(6, Prefs::GetInt("serverid"));
    EXPECT_EQ(0.5f, Prefs::GetFloat("volume"));
    for (const char* key : {"number", "fraction", "huge", "text", "word", "far", "kept"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Prefs::HasKey(key));
    }
    for (const char* skipped : {R"(the entry "number" of "strings" (expected a string))",
                                R"(the entry "fraction" of "ints" (expected an integer))",
                                R"(the entry "huge" of "ints" (integer out of range))",
                                R"(the entry "text" of "ints" (expected an integer))",
                                R"(the entry "word" of "floats" (expected a number))",
                                R"(the entry "far" of "floats" (number out of range))"}) {
        SCOPED_TRACE(skipped);
        EXPECT_TRUE(log.Contains(LogType::Warning, std::string("Prefs: skipped ") + skipped));
    }
    EXPECT_EQ(0u, log.Count(LogType::Error));
    EXPECT_TRUE(log.Contains(LogType::Warning, "prefs.json.bad"));
    EXPECT_EQ(text, ReadFile(folder.Path() / "prefs.json.bad").value_or("none"));

    ASSERT_TRUE(Prefs::Save());
    ASSERT_TRUE(Prefs::Open(file));  // what was read is what was saved
    EXPECT_EQ(6, Prefs::GetInt("serverid"));
    EXPECT_EQ(text, ReadFile(folder.Path() / "prefs.json.bad").value_or("none"));

    folder.Write("prefs.json", R"({"strings": {"a": "b"}, "ints": [1, 2]})");
    log.Clear();
    EXPECT_FALSE(Prefs::Open(file));
    EXPECT_EQ("b", Prefs::GetString("a"));
    EXPECT_TRUE(log.Contains(LogType::Warning, R"(Prefs: skipped "ints" (not an object))"));
}

TEST_F(PrefsTest, PathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const fs::path fifo = folder.Path() / "fifo.json";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    LogCapture log;
    EXPECT_FALSE(Prefs::Open(fifo));  // a read would wait for a writer that never comes
    EXPECT_TRUE(log.Contains(LogType::Error, "is not a regular file"));
    EXPECT_FALSE(ReadFile(fifo));
}

// Only temporary files of this one target, of writers that are gone, and only in its own folder.
TEST_F(PrefsTest, OpenRemovesWhatKilledSavesLeft) {
    const std::string gone = std::to_string(GonePid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"prefs.json.tmp." + gone + ".0", true},
        {"prefs.json.tmp." + gone + ".17", true},
        {"prefs.json.bad.tmp." + gone + ".2", true},  // of the copy kept beside
        {"prefs.json.tmp." + own + ".3", false},      // a save of this process may be under way
        {"prefs.json.tmp.1.0", false},                // its writer still runs
        {"other.json.tmp." + gone + ".0", false},
        {"prefs.json.tmp." + gone, false},
        {"prefs.json.tmp.x.0", false},
        {"prefs.json.tmp." + gone + ".0.bak", false},
        {"sub/prefs.json.tmp." + gone + ".0", false},
    };
    for (const Case& c : cases) folder.Write(c.name, "{}");
    fs::create_directories(folder.Path() / ("prefs.json.tmp." + gone + ".1"));  // a folder, not a file

    ASSERT_TRUE(Prefs::Open(file));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!c.removed, fs::exists(folder.Path() / c.name));
    }
    EXPECT_TRUE(fs::is_directory(folder.Path() / ("prefs.json.tmp." + gone + ".1")));
}

// Every other round aims at the write itself, which would otherwise be hit only by luck on a machine where
// building the text takes most of a save: stops the child at random moments until a temporary file is there.
void StopInsideAWrite(pid_t pid, const fs::path& folder, std::mt19937& random) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        ::kill(pid, SIGSTOP);
        int status = 0;
        if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return;
        const std::vector<std::string> names = Names(folder);
        if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n != "prefs.json"; }))
            return;  // killed while stopped, so the file stays as it is now
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    }
}

// A save killed at any moment leaves the previous save or the new one, whole; the next start reads it and
// leaves nothing of the killed save behind. The moments come from a fixed seed. The saves are made on the
// calling thread, or on the preferences' own ("background").
class PrefsKillTest : public testing::TestWithParam<const char*> {};

TEST_P(PrefsKillTest, SaveKilledAtAnyMomentLeavesOldOrNewAndNoLeftoversAfterRestart) {
    Log::SetConsoleEnabled(false);
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "prefs.json";
    std::mt19937 random(20240611);
    int saved = 0;      // the save number the file held at the last start
    int leftovers = 0;  // temporary files found after kills
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        testsupport::Child child = testsupport::StartChild(PREFS_SAVE_LOOP_PATH, {file.string(), GetParam()});
        const int wait = std::uniform_int_distribution<int>(1, 4)(random);
        ASSERT_TRUE(child.ReadUntil("saved " + std::to_string(saved + wait) + "\n", std::chrono::seconds(60)))
            << child.text;
        if (round % 2 == 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        } else {
            StopInsideAWrite(child.pid, folder.Path(), random);
        }
        ::kill(child.pid, SIGKILL);
        EXPECT_EQ(128 + SIGKILL, child.Wait()) << child.text;
        const size_t last = child.text.rfind("saved ");
        const int printed = std::stoi(child.text.substr(last + 6));

        for (const std::string& name : Names(folder.Path()))
            if (name != "prefs.json") ++leftovers;
        ASSERT_TRUE(Prefs::Open(file));
        const int n = Prefs::GetInt(test::kSaveNumberKey);
        EXPECT_TRUE(n == printed || n == printed + 1)
            << n << " after " << printed;  // the last one may be unsaid
        EXPECT_TRUE(Prefs::GetString(test::kSaveTextKey) == test::SavedText(n));
        EXPECT_EQ(std::vector<std::string>{"prefs.json"}, Names(folder.Path()));
        saved = n;
    }
    EXPECT_GT(leftovers, 0) << "no kill landed inside a save";
    Log::SetConsoleEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(Saves, PrefsKillTest, testing::Values("", "background"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param == '\0' ? "OnTheCallingThread"
                                                                    : "InTheBackground");
                         });

// A save asked for in the background just before main returns is on disk when the process has ended.
TEST(PrefsExitTest, BackgroundSaveAskedForJustBeforeANormalExitIsWritten) {
    Log::SetConsoleEnabled(false);
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "prefs.json";
    for (int n = 1; n <= 5; ++n) {
        testsupport::Child child = testsupport::StartChild(PREFS_SAVE_LOOP_PATH, {file.string(), "once"});
        ASSERT_EQ(0, child.Wait()) << child.text;
        ASSERT_TRUE(Prefs::Open(file));
        EXPECT_EQ(n, Prefs::GetInt(test::kSaveNumberKey));
        EXPECT_TRUE(Prefs::GetString(test::kSaveTextKey) == test::SavedText(n));
    }
    EXPECT_EQ(std::vector<std::string>{"prefs.json"}, Names(folder.Path()));
    Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace engine
