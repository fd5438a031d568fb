/*
 * Turns a chain of settings into one picture load whose result is shared through two static maps:
 * counted texture records and running transfers, both keyed by uniqueHash. StartLoad brings the
 * address to its absolute form, makes the key, raises the record's count, then either answers from
 * memory, joins a running loader or starts Transfer. Transfer reads the cache file or the web and
 * passes the result to Arrive, which completes the joined loaders and then its own. Paths end in
 * Finish, after which OnUpdate destroys the node. Actions must be set before StartLoad, since some
 * outcomes call back within it.
 */
#include "widgets/image/DownLoadImageFromUrl.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/web/WebTextureRequest.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityPath.h"

namespace QV::UIFramework {

namespace {

constexpr const char* kTag = "[DownLoadImageFromUrl] ";
// The one value given to the status action, both when a loader joins a transfer and when it starts
// one.
constexpr int kStatusWaiting = 2;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The address in its absolute form: scheme and host in lower case, the scheme's default port dropped, "/"
// for an empty path, spaces escaped. Only http, https and file addresses are taken.
std::optional<std::string> AbsoluteUrl(std::string_view text) {
    // Scheme HTTP with the rest "Host:80?a b" ends as scheme http, authority "host" and path
    // "/?a%20b", so spellings of one address that differ in these points share one key.
    const size_t mark = text.find("://");
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string scheme = Lower(text.substr(0, mark));
    std::string_view rest = text.substr(mark + 3);
    auto escaped = [](std::string_view part) {
        std::string out;
        for (char c : part) {
            if (c == ' ')
                out += "%20";
            else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return std::string();  // control characters make no address
            else
                out += c;
        }
        return out;
    };
    if (scheme == "file") {
        if (rest.empty() || rest.front() != '/') return std::nullopt;  // file:///path only, no host
        std::string path = escaped(rest);
        if (path.empty()) return std::nullopt;
        return "file://" + path;
    }
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // Without a separator find_first_of gives npos, which min turns into the full length: the
    // whole rest is then the authority.
    const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string authority = Lower(rest.substr(0, end));
    std::string_view tail = rest.substr(end);
    if (authority.empty() || authority.find_first_of(" \\@") != std::string::npos) return std::nullopt;
    // The last colon starts a port unless a ']' follows it: in "[::1]" it belongs to the bracketed
    // host, in "[::1]:443" it comes before the port.
    if (const size_t colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        // A port is dropped only under its own scheme: http with 443 keeps it, and so gets a
        // different key from https with 443.
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
            authority.resize(colon);
        // Tested after the port because ":80" alone has a port but no host, and dropping the port
        // would leave an empty authority.
        if (colon == 0) return std::nullopt;
    }
    std::string path = escaped(tail);
    // An empty result from a non-empty tail can only mean a control character, whereas an empty
    // tail is valid and becomes "/" below.
    if (path.empty() && !tail.empty()) return std::nullopt;
    if (path.empty() || path.front() != '/') path.insert(0, "/");
    return scheme + "://" + authority + path;
}

// The address for the log: without its query (which may carry tokens) and fragment.
std::string_view WithoutQuery(std::string_view url) {
    // The view points into the caller's string, so it must not outlive it.
    return url.substr(0, std::min(url.find_first_of("?#"), url.size()));
}

// A file address inside the cache folder, with no way out of it.
bool IsOwnCacheFile(const std::string& fileUrl) {
    const std::string path = fileUrl.substr(std::string_view("file://").size());
    const std::string folder = DownLoadImageFromUrl::FilePath();
    if (path.rfind(folder, 0) != 0) return false;
    // What follows the folder must be a plain name, so files in subfolders are refused as well.
    const std::string name = path.substr(folder.size());
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Uses the error-code form, so nothing is thrown for a file system error, and a file that is
// already absent counts as no error.
void RemoveFile(const std::string& path, bool log) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error && log)
        engine::Log::Error(std::string(kTag) + "Error while removing cached file: " + error.message());
}

}  // namespace

// A record appears at the first StartLoad for its key, before there is a texture, so finding a
// record does not mean that a picture is ready.
std::unordered_map<std::string, DownLoadImageFromUrl::ReferenceTexture2D>&
DownLoadImageFromUrl::loadedTextureDic() {
    static auto* records = new std::unordered_map<std::string, ReferenceTexture2D>();  // lives to the end
    return *records;
}

// Maps a key to the loader whose transfer serves it; loaders that joined are found in that
// loader's chained_ and not here. A reference that reads null counts as no transfer.
std::unordered_map<std::string, engine::Ref<DownLoadImageFromUrl>>&
DownLoadImageFromUrl::underDownloadProcesses() {
    static auto* running = new std::unordered_map<std::string, engine::Ref<DownLoadImageFromUrl>>();
    return *running;
}

std::string DownLoadImageFromUrl::FilePath() {
    return engine::Application::PersistentDataPath() + "/DownLoadImage/";
}

std::string DownLoadImageFromUrl::CreateMD5(std::string_view text) {
    // A character beyond ASCII (one UTF-8 sequence) counts as one '?', as the existing cache names were made.
    std::string ascii;
    ascii.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            ascii += c;
        else if ((byte & 0xC0) != 0x80)
            ascii += '?';
    }
    return QVFramework::QVUtility::MD5Hash(ascii);
}

// The pointer stays valid until the record is erased, which ClearCache, Complete or a full clear
// can do, so it should not be kept across frames.
const DownLoadImageFromUrl::ReferenceTexture2D* DownLoadImageFromUrl::Record(const std::string& key) {
    const auto found = loadedTextureDic().find(key);
    return found == loadedTextureDic().end() ? nullptr : &found->second;
}

bool DownLoadImageFromUrl::IsDownloading(const std::string& key) {
    const auto found = underDownloadProcesses().find(key);
    return found != underDownloadProcesses().end() && found->second.Get() != nullptr;
}

// Each call makes a node of its own, which lets OnUpdate end a request by destroying the whole
// node.
DownLoadImageFromUrl* DownLoadImageFromUrl::Get() {
    engine::Node* node = engine::Node::Create("DownLoadImageFromUrl");
    return node->AddComponent<DownLoadImageFromUrl>();
}

void DownLoadImageFromUrl::LogInfo(std::string_view text) const {
    if (enableLog) engine::Log::Info(kTag + std::string(text));
}

// Stores the address as given; it is checked and rewritten only in StartLoad, so a bad one is
// reported there through the error action.
DownLoadImageFromUrl* DownLoadImageFromUrl::Load(std::string address) {
    url = std::move(address);
    LogInfo("Url set : " + std::string(WithoutQuery(url)));
    return this;
}

DownLoadImageFromUrl* DownLoadImageFromUrl::WithStartAction(std::function<void()> action) {
    onStartAction = std::move(action);
    LogInfo("On start action set : function");
    return this;
}

// The action runs before the loaded action and may get null. A memory hit skips it, and so does a
// decode failure in the loader's own transfer.
DownLoadImageFromUrl* DownLoadImageFromUrl::WithDownloadedAction(
    std::function<void(engine::Texture*)> action) {
    onDownloadedAction = std::move(action);
    LogInfo("On downloaded action set : function");
    return this;
}

DownLoadImageFromUrl* DownLoadImageFromUrl::WithDownloadStatusAction(std::function<void(int)> action) {
    loadStatusAction = std::move(action);
    return this;
}

// The action may get null: after a network failure the loader still completes through LoadedPath,
// with no texture.
DownLoadImageFromUrl* DownLoadImageFromUrl::WithLoadedAction(std::function<void(engine::Texture*)> action) {
    onLoadedAction = std::move(action);
    LogInfo("On loaded action set : function");
    return this;
}

DownLoadImageFromUrl* DownLoadImageFromUrl::WithErrorAction(std::function<void(const std::string&)> action) {
    onErrorAction = std::move(action);
    LogInfo("On OnError action set : function");
    return this;
}

// Takes effect in Finish, which deletes the file when this is false; the texture record in memory
// is not affected.
DownLoadImageFromUrl* DownLoadImageFromUrl::SetCached(bool keep) {
    cached = keep;
    LogInfo(std::string("Cache enabled : ") + (keep ? "True" : "False"));
    return this;
}

void DownLoadImageFromUrl::StartLoad() {
    if (started_) return;  // one request per loader
    started_ = true;
    LogInfo("Start Working.");
    if (url.empty()) {
        ErrorPath("Url has not been set. Use 'Load' funtion to set image url.");
        return;
    }
    std::optional<std::string> absolute = AbsoluteUrl(url);
    // File addresses only for the cache's own files: scripts cannot make the loader read any file.
    if (!absolute || (absolute->rfind("file:", 0) == 0 && !IsOwnCacheFile(*absolute))) {
        ErrorPath("Url is not correct.");
        return;
    }
    url = std::move(*absolute);
    // Actions are called through a copy: one that sets a new action, or leads to OnDestroy
    // emptying the member, would otherwise destroy the function while it runs.
    if (auto start = onStartAction) start();
    uniqueHash = CreateMD5(url);

    auto& records = loadedTextureDic();
    if (auto found = records.find(uniqueHash); found != records.end()) {
        // The use is counted before the texture is looked at, so a loader that has to wait already
        // holds its share and Complete will see it.
        ++found->second.ReferenceCount;
        if (engine::Texture* texture = found->second.Texture2D.get()) {
            LoadedPath(texture);
            return;
        }
    } else {
        records[uniqueHash].ReferenceCount = 1;
    }
    // Set only after the memory hit has returned: there the path stays empty, and Finish then
    // deletes no file even with caching off.
    absoluteFilePath = QVFramework::QVUtility::Path::GetRegularPath(FilePath() + uniqueHash + ".png");

    auto& running = underDownloadProcesses();
    if (auto found = running.find(uniqueHash); found != running.end() && found->second.Get() != nullptr) {
        if (auto status = loadStatusAction) status(kStatusWaiting);
        // The joined loader starts no routine; the running one completes it from Arrive or, if the
        // transfer is given up, from AbandonTransfer.
        found->second.Get()->chained_.emplace_back(this);
        return;
    }
    // The folder is made before a transfer only: a hit in memory touches no file.
    std::error_code error;
    std::filesystem::create_directories(FilePath(), error);
    // A failed check also reads as false, and the picture is then fetched from the web.
    const bool local = std::filesystem::is_regular_file(absoluteFilePath, error);
    // Only the address to read from changes: uniqueHash was made from the web address and stays
    // the key, while Url() gives the file address from here on.
    if (local) url = QVFramework::QVUtility::Path::GetRemotePath(absoluteFilePath);
    if (auto status = loadStatusAction) status(kStatusWaiting);
    // Listed before the routine starts, because Transfer takes the key off the list when it ends
    // and the opposite order could leave a finished loader listed.
    running[uniqueHash] = this;
    StopAllRoutines();
    StartRoutine(Transfer(local));
}

// Polls the request once a frame and ends in one of three ways: a failed request completes all
// waiting loaders with null, undecodable data gives this loader an error and the joined ones null,
// and a picture goes to Arrive.
engine::Routine DownLoadImageFromUrl::Transfer(bool local) {
    engine::WebTextureRequest request = engine::WebTextureRequest::Get(url);
    request.Send();
    LogInfo("Download started.");
    while (!request.IsDone()) {
        LogInfo("Downloading progress : " +
                std::to_string(static_cast<int>(request.DownloadProgress() * 100.0f)) + "%");
        co_await engine::NextFrame{};
    }
    if (request.IsHttpOrNetworkError()) {
        RemoveFile(absoluteFilePath, enableLog);
        request.Dispose();
        // The key leaves the list before Arrive runs callbacks, so a load started from one of them
        // cannot join a chain that has already been taken.
        underDownloadProcesses().erase(uniqueHash);
        Arrive(nullptr);
        co_return;
    }
    // The reason is copied out before Dispose, since the message is still needed afterwards.
    if (!request.HandledAsTexture()) {
        // Not a picture: nothing is stored, and a cache file that does not decode goes.
        const std::string why = request.DecodeError();
        if (local) RemoveFile(absoluteFilePath, enableLog);
        request.Dispose();
        AbandonTransfer();
        ErrorPath("Error while downloading the image : " + why);
        co_return;
    }
    std::unique_ptr<engine::Texture> texture = request.TakeTexture();
    texture->SetName(uniqueHash);
    texture->Compress(false);
    // Bytes that came from the cache file are not written back. A failed write is only logged, and
    // the texture is still delivered.
    if (!local) {
        std::string error;
        if (!engine::WriteFileAtomic(absoluteFilePath, request.RawBytes(), &error) && enableLog)
            engine::Log::Error(kTag + std::string("Error : ") + error);
    }
    request.Dispose();
    underDownloadProcesses().erase(uniqueHash);
    Arrive(std::move(texture));
}

void DownLoadImageFromUrl::Arrive(std::unique_ptr<engine::Texture> texture) {
    // The plain pointer is kept because the first Complete may move the texture into the record,
    // while later callbacks still need it. With A transferring and B and C joined, the order is: A
    // downloaded, B downloaded, B complete, C downloaded, C complete, A complete.
    engine::Texture* raw = texture.get();
    if (auto downloaded = onDownloadedAction) downloaded(raw);
    // The chained loaders complete inside this one's downloaded callback, in the order they joined.
    std::vector<engine::Ref<DownLoadImageFromUrl>> chained = std::move(chained_);
    chained_.clear();
    for (const auto& ref : chained) {
        DownLoadImageFromUrl* other = ref.Get();
        if (other == nullptr) continue;
        if (auto downloaded = other->onDownloadedAction) downloaded(raw);
        other->Complete(raw, texture);
    }
    Complete(raw, texture);
    if (texture) texture->Destroy();  // no record took it
}

void DownLoadImageFromUrl::Complete(engine::Texture* texture, std::unique_ptr<engine::Texture>& arrived) {
    auto& records = loadedTextureDic();
    const auto found = records.find(uniqueHash);
    // The record can be gone if everything was cleared during the transfer, or if an earlier
    // loader of the same chain erased it at count zero.
    if (found == records.end()) {
        ErrorPath("Loading image file has been failed.");
        return;
    }
    ReferenceTexture2D& record = found->second;
    if (record.ReferenceCount != 0) {
        // Only the first loader to get here moves the texture; for the others `arrived` is already
        // empty and the record's texture is used.
        if (arrived && arrived.get() == texture) record.Texture2D = std::move(arrived);
        LoadedPath(record.Texture2D ? record.Texture2D.get() : texture);
        return;
    }
    // Every user let go while the transfer ran.
    if (record.Texture2D) record.Texture2D->Destroy();
    if (arrived) arrived->Destroy();
    records.erase(found);
    Finish();
}

void DownLoadImageFromUrl::LoadedPath(engine::Texture* texture) {
    LogInfo("Image has been loaded.");
    if (auto loaded = onLoadedAction) {
        // An exception caught here ends here, so Finish still runs and the other loaders of the
        // chain are still completed.
        try {
            loaded(texture);
        } catch (const std::exception& e) {
            engine::Log::Exception(e.what());
        }
    }
    Finish();
}

void DownLoadImageFromUrl::ErrorPath(const std::string& message) {
    if (enableLog) engine::Log::Error(kTag + std::string("Error : ") + message);
    if (auto error = onErrorAction) error(message);
    Finish();
}

void DownLoadImageFromUrl::Finish() {
    // Guards against a second finish, which would restart the destroy delay.
    if (finished_) return;
    finished_ = true;
    // A joined loader has the path set too, so with caching off it deletes the file it shares with
    // the loader that made the transfer.
    if (!cached && !absoluteFilePath.empty()) RemoveFile(absoluteFilePath, enableLog);
    LogInfo("Operation has been finished.");
    // Counted in real time by the frame moment: no delayed call to make for every finished load.
    finishedAt_ = engine::Time::RealtimeSinceStartup();
}

void DownLoadImageFromUrl::OnUpdate() {
    // A loader finished at 12.0 s goes in the first update at 12.5 s or later. One that was never
    // started never finishes, and this does not remove it.
    if (finished_ && engine::Time::RealtimeSinceStartup() - finishedAt_ >= kDestroyDelaySeconds)
        engine::Destroy(GetNode());
}

void DownLoadImageFromUrl::AbandonTransfer() {
    auto& running = underDownloadProcesses();
    // The entry must be this very loader: a joined or already finished one has the same key and
    // must not remove another loader's transfer.
    if (auto found = running.find(uniqueHash); found != running.end() && found->second.Get() == this)
        running.erase(found);
    std::vector<engine::Ref<DownLoadImageFromUrl>> chained = std::move(chained_);
    chained_.clear();
    // Complete takes the owner by reference, so an empty one stands in for "no texture arrived".
    std::unique_ptr<engine::Texture> none;
    for (const auto& ref : chained) {
        DownLoadImageFromUrl* other = ref.Get();
        if (other == nullptr) continue;
        if (auto downloaded = other->onDownloadedAction) downloaded(nullptr);
        other->Complete(nullptr, none);
    }
}

void DownLoadImageFromUrl::OnDestroy() {
    // A transfer still running ends here: its key is freed and the loaders waiting on it get none.
    if (!uniqueHash.empty()) AbandonTransfer();
    // Emptying the actions releases what they captured, such as the script functions held by the
    // binding.
    onStartAction = nullptr;
    onDownloadedAction = nullptr;
    onLoadedAction = nullptr;
    loadStatusAction = nullptr;
    onErrorAction = nullptr;
    StopAllRoutines();
}

void DownLoadImageFromUrl::DestroyTexture2D(engine::Texture* texture) {
    if (texture != nullptr) texture->Destroy();
}

// The text is not brought to absolute form here: a host in upper case, or an address without its
// final "/", gives another key than StartLoad made and ends in the error below.
void DownLoadImageFromUrl::ClearCache(std::string_view address) {
    const std::string key = CreateMD5(address);
    auto& records = loadedTextureDic();
    const auto found = records.find(key);
    if (found == records.end()) {
        engine::Log::Error("not include this object,urlKey->" + key + ",item->");
        return;
    }
    ReferenceTexture2D& record = found->second;
    --record.ReferenceCount;
    if (record.ReferenceCount < 0) {
        engine::Log::Error("item.ReferenceCount can't be negative,check reference->" +
                           std::to_string(record.ReferenceCount));
    } else if (record.ReferenceCount == 0 && record.Texture2D) {
        // A record at zero without a texture is left in place: a transfer may still be running,
        // and Complete reads the zero, discards what arrives and erases the record.
        record.Texture2D->Destroy();
        records.erase(found);
    }
}

// Ignores the counts, so textures still in use are destroyed too. A transfer running meanwhile
// finds no record on completion, and its loaders report an error.
void DownLoadImageFromUrl::ClearAllLoadedSpriteCached() {
    for (auto& [key, record] : loadedTextureDic()) {
        record.ReferenceCount = 0;
        if (record.Texture2D) record.Texture2D->Destroy();
        record.Texture2D.reset();
    }
    loadedTextureDic().clear();
}

void DownLoadImageFromUrl::ClearAllCachedFiles() {
    ClearAllLoadedSpriteCached();
    std::error_code error;
    // Removes the folder itself as well; StartLoad makes it again before the next transfer.
    std::filesystem::remove_all(FilePath(), error);
    if (error) engine::Log::Error(std::string(kTag) + "Error while removing cached file: " + error.message());
}

}  // namespace QV::UIFramework
