// Runs the built qvclient binary as a user would, on the built sample package.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Child {
    pid_t pid = -1;
    int out = -1;  // stdout and stderr together
    std::string text;

    // Reads until the text contains `wanted` or the time runs out.
    bool ReadUntil(const std::string& wanted, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.find(wanted) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return text.find(wanted) != std::string::npos;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    int Wait() {
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

Child Start(const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        std::string exe = QVCLIENT_PATH;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    child.out = fds[0];
    return child;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class QvclientTest : public testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("qvclient-test-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
    }
    void TearDown() override { fs::remove_all(data); }
    // A script file beside the data folder.
    fs::path Script(const std::string& name, const std::string& text) {
        fs::create_directories(data);
        const fs::path file = data / name;
        std::ofstream(file) << text;
        return file;
    }
    fs::path data;
};

// Each wanted text appears, after the one before it.
testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& line : wanted) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"\n" << text;
        at = found + line.size();
    }
    return testing::AssertionSuccess();
}

TEST_F(QvclientTest, FrameLimitedRunShowsTheStartUpInOrderAndEndsWithTheQuitMoment) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "30", "--fast"});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"[main] Launch", "[main] facade initialised", "[main] functions registered",
                                     "[main] start-up page shown", "[main] frame 10", "[main] frame 20",
                                     "[AppMain] OnApplicationQuit", "[main] OnApplicationQuit after",
                                     "HotUpdate Manager release", "stopped after 30 frames"}));
    EXPECT_EQ(1u, Count(child.text, "[main] Launch")) << child.text;
    EXPECT_TRUE(fs::exists(data)) << "the data folder is created";
}

TEST_F(QvclientTest, TheScriptsQuitOnTheirOwn) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--fast"});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"[main] quitting after 90 frames", "[AppMain] ShutDown",
                                     "[AppMain] OnApplicationQuit", "[main] OnApplicationQuit after 90 frames"}));
}

TEST_F(QvclientTest, SigtermRunsQuitMomentAndExitsZero) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string()});
    ASSERT_TRUE(child.ReadUntil("[main] frame 10", std::chrono::seconds(30))) << child.text;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[AppMain] OnApplicationQuit")) << child.text;
}

TEST_F(QvclientTest, LuaFileRunsInTheGameEnvironmentAfterLaunch) {
    const fs::path check = Script("check.lua",
                                  "assert(not IsNull(QV.AppMain.Instance.StartupPage), 'no start-up page')\n"
                                  "assert(QV.QVFacade.ResMgr ~= nil and QV.QVFacade.PageMgr ~= nil, 'no facade')\n"
                                  "QV.QVLog.Log('[check] start-up verified')\n"
                                  "QV.AppMain.Instance:ShutDown()\n");
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--lua",
                         check.string()});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_TRUE(InOrder(child.text, {"[main] start-up page shown", "[check] start-up verified",
                                     "[AppMain] OnApplicationQuit"}));
}

TEST_F(QvclientTest, LuaFileErrorIsLoggedAndExitsThree) {
    const fs::path failing = Script("failing.lua", "local x = 1\nerror('deliberate failure')\n");
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", (data / "d").string(), "--fast", "--lua",
                         failing.string()});
    EXPECT_EQ(3, child.Wait()) << child.text;
    // The chunk is named after the path (shortened by Lua when long).
    EXPECT_NE(std::string::npos, child.text.find("failing.lua:2: deliberate failure")) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[AppMain] OnApplicationQuit")) << child.text;
}

TEST_F(QvclientTest, UnusablePackageSaysWhatIsMissingAndExitsTwo) {
    const fs::path empty = data / "no-package";
    fs::create_directories(empty);
    Child child = Start({"--package", empty.string(), "--data", (data / "d").string()});
    EXPECT_EQ(2, child.Wait());
    EXPECT_NE(std::string::npos, child.text.find("package.json")) << child.text;

    Child bad = Start({"--package", SAMPLE_PACKAGE, "--frames", "x", "--data", data.string()});
    EXPECT_EQ(2, bad.Wait());
    EXPECT_NE(std::string::npos, bad.text.find("--frames")) << bad.text;

    Child noScript = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--lua",
                            (data / "missing.lua").string()});
    EXPECT_EQ(2, noScript.Wait());
    EXPECT_NE(std::string::npos, noScript.text.find("--lua")) << noScript.text;
}

}  // namespace
