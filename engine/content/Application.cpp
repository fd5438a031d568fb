/*
 * Reads a package folder into settings and keeps the process-wide facts that the rest of the
 * engine asks for. Package::Open gathers problems instead of stopping at the first, and yields a
 * package only when there are none. Its settings can then go to Application::Configure, which
 * copies them into one shared state together with the two folder paths. The static getters and
 * setters work on that state: strings, lists and plain numbers under its mutex, the quit flag and
 * the platform as atomics.
 */
#include "engine/content/Application.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/content/AtomicFile.h"
#include "engine/content/JsonSerializer.h"
#include "engine/content/Resources.h"
#include "engine/content/detail/SettingsTree.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// The initial values are what callers see before Configure runs: empty paths, the system's sleep
// setting and a frame rate of -1. Configure leaves platform, commandLine and openedUrls as they
// are.
struct ApplicationState {
    std::mutex mutex;
    std::string packagePath;                              // guarded by mutex
    std::string dataPath;                                 // guarded by mutex
    PackageSettings settings;                             // guarded by mutex
    int sleepTimeout = Application::kSystemSleepSetting;  // guarded by mutex
    int targetFrameRate = -1;                             // guarded by mutex
    std::vector<std::string> commandLine;                 // guarded by mutex
    std::vector<std::string> openedUrls;                  // guarded by mutex
    std::atomic<bool> quitRequested{false};
    std::atomic<int> platform{Application::kLinuxPlayer};
};

// The state is created on first use and never deleted, so code that still runs during static
// destruction can call Application.
ApplicationState& State() {
    static ApplicationState* state = new ApplicationState();
    return *state;
}

// Normalising is purely textual, so symbolic links are not resolved. A trailing slash leaves a
// path without a filename, and taking the parent removes it: "/srv/a/../pkg/" becomes "/srv/pkg/",
// then "/srv/pkg". The root stays "/". If no absolute path can be formed, the given one is
// normalised instead.
std::string CleanFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(folder, ec);
    if (ec) path = folder;
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path.string();
}

void Append(std::string& problems, const std::string& problem) {
    if (!problems.empty()) problems += "; ";
    problems += problem;
}

// The error_code overload keeps a failed lookup from throwing; it counts as no folder.
bool IsFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// An empty string counts as missing. On failure out keeps its value and the problem is added to
// the list.
bool ReadRequiredString(const rapidjson::Document& document, const char* key, std::string& out,
                        std::string& problems) {
    const json::Value* member = json::Find(document, key);
    if (member == nullptr || !member->IsString() || member->GetStringLength() == 0) {
        Append(problems, std::string("package.json has no text \"") + key + "\"");
        return false;
    }
    out.assign(member->GetString(), member->GetStringLength());
    return true;
}

}  // namespace

std::optional<Package> Package::Open(const std::filesystem::path& dir, std::string* error) {
    std::string problems;
    // Captures problems by reference, so the message holds whatever has been gathered when it is
    // called.
    auto fail = [&]() -> std::optional<Package> {
        if (error != nullptr) *error = "package '" + dir.string() + "': " + problems;
        return std::nullopt;
    };
    if (!IsFolder(dir)) {
        Append(problems, "not a folder");
        return fail();
    }

    Package package;
    package.dir_ = CleanFolder(dir);
    PackageSettings& settings = package.settings_;
    const auto text = ReadFile(dir / "package.json");
    if (!text) {
        Append(problems, IsPresentButNoRegularFile(dir / "package.json")
                             ? "\"package.json\" is not a regular file"
                             : "missing \"package.json\"");
    } else {
        rapidjson::Document document;
        std::string parseError;
        if (!json::Parse(*text, document, &parseError)) {
            Append(problems, "package.json: " + parseError);
        } else if (!document.IsObject()) {
            Append(problems, "package.json is not a JSON object");
        } else {
            ReadRequiredString(document, "identifier", settings.identifier, problems);
            ReadRequiredString(document, "version", settings.version, problems);
            if (ReadRequiredString(document, "firstScene", settings.firstScene, problems)) {
                // The name is checked before it becomes part of a path. A missing "scenes" folder
                // skips the file check, because the folder loop below already reports it.
                if (!Resources::IsValidName(settings.firstScene))
                    Append(problems, "\"firstScene\" is not a valid scene name");
                else if (const std::string scene = "scenes/" + settings.firstScene + ".scene.json";
                         IsFolder(dir / "scenes") && !ReadFile(dir / scene))
                    Append(problems, IsPresentButNoRegularFile(dir / scene)
                                         ? "the first scene \"" + scene + "\" is not a regular file"
                                         : "missing first scene \"" + scene + "\"");
            }
            // Optional: without this member the default from PackageSettings stays, but a value of
            // the wrong type is a problem.
            if (const json::Value* rate = json::Find(document, "targetFrameRate")) {
                std::string where;
                if (!json::Converter<int>::Read(*rate, settings.targetFrameRate, &where))
                    Append(problems, "\"targetFrameRate\" is not an integer");
            }
            if (const json::Value* extra = json::Find(document, "settings")) {
                if (extra->IsObject()) {
                    // The local document dies at the end of this block, so the subtree is copied
                    // with the tree's own allocator and lives as long as the settings share it.
                    auto tree = std::make_shared<detail::SettingsTree>();
                    tree->document.CopyFrom(*extra, tree->document.GetAllocator());
                    settings.SetTree(std::move(tree));
                } else
                    Append(problems, "\"settings\" is not an object");
            }
        }
    }
    // Runs even when package.json was unusable, so one attempt reports both kinds of problem.
    for (const char* folder : {"resources", "scenes", "streaming"})
        if (!IsFolder(dir / folder)) Append(problems, std::string("missing folder \"") + folder + "/\"");
    if (!problems.empty()) return fail();
    return package;
}

bool Application::Configure(const std::filesystem::path& packageDir, const std::filesystem::path& dataDir,
                            const PackageSettings& settings) {
    ApplicationState& state = State();
    {
        // The lock covers only the state; creating the folder and logging happen after its
        // release. The new facts therefore stay in place even when this returns false.
        std::lock_guard lock(state.mutex);
        state.packagePath = CleanFolder(packageDir);
        state.dataPath = CleanFolder(dataDir);
        state.settings = settings;
        state.sleepTimeout = kSystemSleepSetting;
        state.targetFrameRate = settings.targetFrameRate;
    }
    state.quitRequested = false;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    // create_directories also returns false for a folder that already exists, so success is judged
    // by the error code and by the folder being there.
    if (ec || !IsFolder(dataDir)) {
        Log::Error("Application: cannot create the data folder '" + dataDir.string() + "': " + ec.message());
        return false;
    }
    return true;
}

void Application::SetCommandLine(std::vector<std::string> args) {
    std::lock_guard lock(State().mutex);
    State().commandLine = std::move(args);
}

std::vector<std::string> Application::CommandLineArgs() {
    std::lock_guard lock(State().mutex);
    return State().commandLine;
}

std::string Application::CommandLine() {
    // CommandLineArgs takes the mutex itself, and the mutex is not recursive, so it must not be
    // held here. Joining works on the copy: {"game", "-level", "3"} gives "game -level 3".
    // Arguments are not quoted, so use CommandLineArgs where their boundaries matter.
    const std::vector<std::string> args = CommandLineArgs();
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? "" : " ") + args[i];
    return line;
}

std::string Application::PersistentDataPath() {
    std::lock_guard lock(State().mutex);
    return State().dataPath;
}

std::string Application::StreamingAssetsPath() {
    std::lock_guard lock(State().mutex);
    // Stays empty until a package is configured, rather than becoming "/streaming" at the file
    // system's root.
    return State().packagePath.empty() ? std::string() : State().packagePath + "/streaming";
}

std::string Application::DataPath() {
    std::lock_guard lock(State().mutex);
    return State().packagePath;
}

int Application::Platform() {
    return State().platform.load();
}

void Application::SetPlatform(int platform) {
    State().platform.store(platform);
}

std::string Application::Version() {
    std::lock_guard lock(State().mutex);
    return State().settings.version;
}

std::string Application::Identifier() {
    std::lock_guard lock(State().mutex);
    return State().settings.identifier;
}

int Application::SleepTimeout() {
    std::lock_guard lock(State().mutex);
    return State().sleepTimeout;
}

void Application::SetSleepTimeout(int seconds) {
    std::lock_guard lock(State().mutex);
    State().sleepTimeout = seconds;
}

int Application::TargetFrameRate() {
    std::lock_guard lock(State().mutex);
    return State().targetFrameRate;
}

// Replaces the package's rate until the next Configure.
void Application::SetTargetFrameRate(int framesPerSecond) {
    std::lock_guard lock(State().mutex);
    State().targetFrameRate = framesPerSecond;
}

void Application::RequestQuit() {
    State().quitRequested = true;
}

bool Application::QuitRequested() {
    return State().quitRequested;
}

void Application::OpenURL(std::string url) {
    ApplicationState& state = State();
    std::lock_guard lock(state.mutex);
    state.openedUrls.push_back(std::move(url));
}

// Returns a copy, so the caller can walk it while other threads add addresses.
std::vector<std::string> Application::OpenedURLs() {
    ApplicationState& state = State();
    std::lock_guard lock(state.mutex);
    return state.openedUrls;
}

namespace {
std::atomic<int64_t> g_unloadUnusedAssets{0};
}  // namespace

void Application::UnloadUnusedAssets() {
    // Relaxed order is enough: the count is exact and no other data is published through it.
    g_unloadUnusedAssets.fetch_add(1, std::memory_order_relaxed);
}

int64_t Application::UnloadUnusedAssetsCount() {
    return g_unloadUnusedAssets.load(std::memory_order_relaxed);
}

}  // namespace engine
