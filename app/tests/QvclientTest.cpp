// Runs the built qvclient binary as a user would, on the built sample package.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

class QvclientTest : public testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("qvclient-test-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
    }
    void TearDown() override { fs::remove_all(data); }
    fs::path data;
};

TEST_F(QvclientTest, FrameLimitedRunEndsWithQuitMoment) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string(), "--frames", "5", "--fast"});
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[MomentLogger] Launcher start")) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[MomentLogger] Launcher quit")) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("stopped after 5 frames")) << child.text;
    EXPECT_TRUE(fs::exists(data)) << "the data folder is created";
}

TEST_F(QvclientTest, SigtermRunsQuitMomentAndExitsZero) {
    Child child = Start({"--package", SAMPLE_PACKAGE, "--data", data.string()});
    ASSERT_TRUE(child.ReadUntil("Launcher update 1", std::chrono::seconds(30))) << child.text;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(0, child.Wait()) << child.text;
    EXPECT_NE(std::string::npos, child.text.find("[MomentLogger] Launcher quit")) << child.text;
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
}

}  // namespace
