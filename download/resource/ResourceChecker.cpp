/*
 * Decides for each resource name whether its wanted bytes are in the package, in the read-write
 * root or still to be downloaded. CheckResources starts the loads; each result is merged by name
 * into one CheckInfo list and sets a ready flag. If the read-write list is unusable, the root's
 * files are hashed on workers instead, and the result returns through the main-thread queue. The
 * input that sets the last flag makes RefreshCheckInfoStatus classify the entries, fill the
 * manager's tables, delete surplus files and raise the completion handler.
 */
#include "download/resource/ResourceChecker.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "download/common/ContentPaths.h"
#include "download/common/Log.h"
#include "download/lists/LocalVersionList.h"
#include "download/lists/UpdatableVersionList.h"
#include "download/resource/IResourceHelper.h"
#include "download/resource/ResourceManager.h"
#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/root/ThreadedRunner.h"
#include "frame/util/JsonValue.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "frame/util/QVUtilityPath.h"

namespace QVFramework::Download {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReportName = "ResourceChecker";
// The list of the wanted version, read from the read-write root and not from the package. If it
// cannot be loaded or parsed the whole check fails, so it has to be in place before a check
// starts.
constexpr std::string_view kUpdatableListName = "StageworkVersion.dat";

std::string ErrorText(std::string_view text) {
    return text.empty() ? std::string("<Empty>") : std::string(text);
}

// The loaded bytes as a stream for the serializers, without a copy of them.
class BytesBuffer final : public std::streambuf {
  public:
    // The buffer only points into bytes, so the string has to outlive it. An empty string gives
    // equal begin and end, and the first read reports end of file. Seeking fails, as streambuf's
    // default does, so a serializer has to read straight ahead.
    explicit BytesBuffer(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());  // read only: nothing writes through the get area
        setg(begin, begin, begin + bytes.size());
    }
};

class BytesStream final : public std::istream {
  public:
    // The base class is built before buffer_, so it first gets a null buffer, which sets badbit.
    // The rdbuf call then installs the finished buffer and clears the state; without it each read
    // would fail.
    explicit BytesStream(const std::string& bytes) : std::istream(nullptr), buffer_(bytes) {
        rdbuf(&buffer_);
    }

  private:
    BytesBuffer buffer_;
};

// The index of the first entry whose path an earlier entry has, or the entry count: one flat table of entry
// numbers in place of a node per name.
size_t FirstRepeat(const std::vector<Resource>& entries) {
    // The hash is kept beside the entry number so that paths are compared only when their hashes
    // agree.
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0;  // entry number + 1; 0 is free
    };
    // A power of two at least twice the entry count: 8 entries keep 16 slots, 10 need 20 and get
    // 32. At least half the slots stay free, so a probe ends, and the mask capacity - 1 yields a
    // valid slot number.
    size_t capacity = 16;
    while (capacity < entries.size() * 2) capacity *= 2;
    std::vector<Slot> slots(capacity);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string_view path = entries[i].path.View();
        const auto hash = static_cast<uint32_t>(ResourceName::HashOf(path));
        // Linear probing with wrap-around: with 16 slots a hash of 47 starts at slot 15 and, if
        // another path is there, goes on at slot 0. Reaching a free slot means the path is new.
        for (size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
            Slot& slot = slots[at];
            if (slot.entry == 0) {
                slot = {hash, static_cast<uint32_t>(i + 1)};
                break;
            }
            // Entries are walked in list order, so the first match is the lowest repeating index:
            // the paths a, b, a, b give 2.
            if (slot.hash == hash && entries[slot.entry - 1].path.View() == path) return i;
        }
    }
    return entries.size();
}

}  // namespace

void CheckInfo::SetVersionInfo(int32_t length, ListText md5, int32_t compressedLength,
                               ListText compressedMd5) {
    // OnUpdatableLoaded looks for repeats before it merges, so this guards the rule for a direct
    // caller and for a second list.
    if (m_VersionInfo.exist)
        throw StageworkException(
            QVUtility::Format("You must set version info of '{0}' only once.", m_ResourceName.Name()));
    m_VersionInfo = {true, length, std::move(md5), compressedLength, std::move(compressedMd5)};
}

void CheckInfo::SetReadOnlyInfo(int32_t length, ListText md5) {
    if (m_ReadOnlyInfo.exist)
        throw StageworkException(
            QVUtility::Format("You must set read-only info of '{0}' only once.", m_ResourceName.Name()));
    m_ReadOnlyInfo = {true, length, std::move(md5)};
}

void CheckInfo::SetReadWriteInfo(int32_t length, ListText md5, bool overwrite) {
    // The first value stays unless overwrite is set. The list and the hashing both pass false, so
    // a name that occurs twice keeps its first length and MD5.
    if (m_ReadWriteInfo.exist && !overwrite) return;
    m_ReadWriteInfo = {true, length, std::move(md5)};
}

// A local copy matches only if both length and MD5 equal the wanted ones. Wanted 100 bytes with
// MD5 X, a package copy of 100/X and a root copy of 90/Y give StorageInReadOnly and mark the root
// copy for removal. A package copy of 80/Z and a root copy of 100/X give StorageInReadWrite. If
// neither matches, the status is Update.
void CheckInfo::RefreshStatus() {
    const auto matches = [this](const LocalInfo& local) {
        return local.exist && local.length == m_VersionInfo.length && local.md5 == m_VersionInfo.md5;
    };
    // Tested first because matches compares with the version info, which means nothing when it was
    // not set. A name the remote list lacks is out of use whatever local copies exist.
    if (!m_VersionInfo.exist) {
        m_Status = CheckStatus::Disuse;
        m_NeedRemove = m_ReadWriteInfo.exist;
    } else if (matches(m_ReadOnlyInfo)) {
        // The package is asked before the root, so if both copies match, the package copy is used
        // and the one in the root is surplus.
        m_Status = CheckStatus::StorageInReadOnly;
        m_NeedRemove = m_ReadWriteInfo.exist;
    } else if (matches(m_ReadWriteInfo)) {
        m_Status = CheckStatus::StorageInReadWrite;
    } else {
        m_Status = CheckStatus::Update;
        m_NeedRemove = m_ReadWriteInfo.exist;
    }
}

// One hashing of the read-write root: the files found, and one slot per file that only its own iteration
// writes.
struct ResourceChecker::HashRun {
    // In regular form and without a trailing slash, so that a file's resource name starts at
    // root.size() + 1.
    std::string root;
    std::vector<std::string> files;
    // Sized before the workers start and not resized while they run, so writes to different slots
    // need no lock. A slot stays empty for a file that was skipped or could not be hashed.
    std::vector<std::optional<DeepCheckFileInfo>> slots;
    std::chrono::steady_clock::time_point started;
};

// alive_ holds this object's address and the callbacks keep weak copies, which can no longer be
// locked once the checker is destroyed. The processed count is shared too, so workers still
// running after that have a valid counter to write.
ResourceChecker::ResourceChecker(ResourceManager& resourceManager)
    : resourceManager(resourceManager),
      processedFileCount_(std::make_shared<std::atomic<int32_t>>(0)),
      alive_(std::make_shared<ResourceChecker*>(this)) {}

ResourceChecker::~ResourceChecker() = default;

void ResourceChecker::Reset() {
    checkInfos.clear();
    checkIndex.clear();
    // Dropping the run is what cancels a hashing: the workers go on, but their result no longer
    // belongs to the current run and is ignored.
    checkedFileInfo.reset();
}

void ResourceChecker::Shutdown() {
    Reset();
}

// Starts a normal check; versionMD5 later decides whether the saved download record still applies.
// The ready flags are cleared before the first load, because the helper may call back inside
// LoadBytes. A missing helper or path throws before anything is loaded.
void ResourceChecker::CheckResources(const std::string& versionMD5) {
    const std::string readWriteList = QVUtility::Path::GetRegularPath(resourceManager.ReadWritePath() + "/" +
                                                                      std::string(kReadWriteListName));
    const std::string tempList = readWriteList + ".tmp";
    std::error_code error;
    bool useTemp = false;
    // The temporary list is taken only when the real one is missing; if both exist, the temporary
    // one is ignored.
    if (!fs::exists(readWriteList, error) && fs::exists(tempList, error)) {
        Log::Error("Use temp version list file");
        useTemp = true;
    }
    deepCheck = false;
    versionFileMD5 = versionMD5;
    updatableVersionListReady = readOnlyVersionListReady = readWriteVersionListReady = recordInfoReady =
        false;
    checkSuccess = true;
    if (resourceManager.ResourceHelper() == nullptr) throw StageworkException("Resource helper is invalid.");
    if (resourceManager.ReadOnlyPath().empty()) throw StageworkException("Read-only path is invalid.");
    if (resourceManager.ReadWritePath().empty()) throw StageworkException("Read-write path is invalid.");
    // Looked for once more before use: if the temporary list has vanished too, no list describes
    // the root, and hashing its files takes the list's place.
    if (useTemp && !fs::exists(tempList, error)) {
        DeepCheckResources(versionMD5);
        return;
    }
    LoadInputs(true, true, useTemp ? tempList : readWriteList);
}

// Builds the read-write information from the files themselves. Neither the read-write list nor the
// record is loaded in this mode; OnDeepCheckCompleted sets the flags of both, so the check cannot
// end before the hashing has.
void ResourceChecker::DeepCheckResources(const std::string& versionMD5) {
    versionFileMD5 = versionMD5;
    updatableVersionListReady = readOnlyVersionListReady = readWriteVersionListReady = false;
    checkSuccess = true;
    if (resourceManager.ResourceHelper() == nullptr) throw StageworkException("Resource helper is invalid.");
    if (resourceManager.ReadOnlyPath().empty()) throw StageworkException("Read-only path is invalid.");
    if (resourceManager.ReadWritePath().empty()) throw StageworkException("Read-write path is invalid.");
    deepCheck = true;
    // An empty record replaces a saved one, so a deep check reports no earlier download counts.
    recordInfo = RecordInfo();
    // The hashing starts first, so that the lists are read while it runs; its result comes back through the
    // main-thread queue, never during the loads.
    RunDeepCheck(resourceManager.ReadWritePath());
    try {
        LoadInputs(false, false, std::string());
    } catch (...) {
        checkedFileInfo.reset();  // the hashing then ends without effect
        throw;
    }
}

// The updatable list has its own callbacks because its failure fails the check and is logged with
// URI and error text. The other inputs share one pattern, and for them a failed load counts as an
// empty input.
void ResourceChecker::LoadInputs(bool readWriteList, bool record, const std::string& readWriteListPath) {
    IResourceHelper* helper = resourceManager.ResourceHelper();
    const std::string& readWrite = resourceManager.ReadWritePath();
    // A strong copy inside a callback would keep the token lockable after the checker is gone.
    const std::weak_ptr<ResourceChecker*> alive = alive_;
    // Each completion finds the check through the token: a check dropped meanwhile hears nothing.
    using Loaded = void (ResourceChecker::*)(const std::string&);
    using Failed = void (ResourceChecker::*)();
    // Capturing by reference is enough for this helper, which is used only inside this function.
    // The callbacks it builds may run in a later frame, so they copy the token and the member
    // pointers.
    const auto load = [&](const std::string& path, Loaded loaded, Failed failed) {
        helper->LoadBytes(
            QVUtility::Path::GetRemotePath(path),
            LoadBytesCallbacks(
                [alive, loaded](const std::string&, const std::string& bytes, float, const std::any&) {
                    if (const auto self = alive.lock()) ((*self)->*loaded)(bytes);
                },
                [alive, failed](const std::string&, const std::string&, const std::any&) {
                    if (const auto self = alive.lock()) ((*self)->*failed)();
                }),
            std::any());
    };
    const std::string remotePath = readWrite + "/" + std::string(kUpdatableListName);
    helper->LoadBytes(QVUtility::Path::GetRemotePath(remotePath),
                      LoadBytesCallbacks(
                          [alive](const std::string&, const std::string& bytes, float, const std::any&) {
                              if (const auto self = alive.lock()) (*self)->OnUpdatableLoaded(bytes);
                          },
                          [alive](const std::string& uri, const std::string& error, const std::any&) {
                              if (const auto self = alive.lock()) (*self)->OnUpdatableFailed(uri, error);
                          }),
                      std::any());
    load(resourceManager.ReadOnlyPath() + "/" + std::string(kReadWriteListName),
         &ResourceChecker::OnReadOnlyLoaded, &ResourceChecker::OnReadOnlyFailed);
    if (readWriteList)
        load(readWriteListPath, &ResourceChecker::OnReadWriteLoaded, &ResourceChecker::OnReadWriteFailed);
    // The record goes last. Its flag is still missing until it answers, so even a helper that
    // calls back at once cannot end the check, and perhaps destroy this object, before all the
    // loads are issued.
    if (record)
        load(readWrite + "/" + std::string(kRecordName), &ResourceChecker::OnRecordLoaded,
             &ResourceChecker::OnRecordFailed);
}

// The index stores the list size from before the append, which is the new entry's position: the
// first name gets 0, the second 1. Use the returned reference at once, as a later add may move the
// entries.
CheckInfo& ResourceChecker::GetOrAddCheckInfo(std::string_view name, int32_t priority) {
    const auto found = checkIndex.find(name);
    if (found == checkIndex.end()) {
        ResourceName made(std::string(name), priority);
        checkIndex.emplace(made, checkInfos.size());
        return checkInfos.emplace_back(std::move(made));
    }
    // If the package list adds a name with priority 0 and the remote list then brings 3, the entry
    // takes 3. In the other order the 3 is already there and the 0 changes nothing.
    CheckInfo& info = checkInfos[found->second];
    // The remote list's group wins, whichever input arrives first.
    if (info.GetResourceName().Priority() == 0 && priority != 0)
        info.SetResourceName(info.GetResourceName().WithPriority(priority));
    return info;
}

// The same merge for a caller that already owns a ResourceName. On a miss the index takes its copy
// before the name is moved into the list; the reverse order would index a moved-from name.
CheckInfo& ResourceChecker::GetOrAddCheckInfo(ResourceName&& name) {
    const auto found = checkIndex.find(name);
    if (found == checkIndex.end()) {
        checkIndex.emplace(name, checkInfos.size());
        return checkInfos.emplace_back(std::move(name));
    }
    CheckInfo& info = checkInfos[found->second];
    // The remote list's group wins, whichever input arrives first.
    if (info.GetResourceName().Priority() == 0 && name.Priority() != 0) info.SetResourceName(std::move(name));
    return info;
}

// The list is validated as a whole before tables and entries are made, so a refused one leaves
// nothing half merged. An error while parsing or merging marks the check as failed but still sets
// the flag; otherwise the check would wait for ever.
void ResourceChecker::OnUpdatableLoaded(const std::string& bytes) {
    if (updatableVersionListReady) throw StageworkException("Updatable version list has been parsed.");
    try {
        BytesStream stream(bytes);
        const UpdatableVersionList list =
            resourceManager.UpdatableVersionListSerializer()->Deserialize(stream);
        const std::vector<Resource>& entries = list.GetResources();
        // Every name is joined to the read-write root later: refuse the whole list for one unsafe name. The
        // first fault in list order is reported, an unsafe name before a repeat at the same entry.
        const size_t repeat = FirstRepeat(entries);
        // Without a repeat the index equals entries.size() and is not met in this loop. With a
        // repeat at entry 5 and an unsafe name at entry 3, the loop throws for entry 3.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!StaysInsideRoot(entries[i].path.View()))
                throw StageworkException(UnsafeNameMessage(entries[i].path.View()));
            if (i == repeat)
                throw StageworkException(QVUtility::Format("You must set version info of '{0}' only once.",
                                                           entries[i].path.String()));
        }
        resourceManager.CreateResourceTables(entries.size());
        // Room for the case that no name is known yet, so the merge below does not have to grow
        // the list or the index.
        checkInfos.reserve(checkInfos.size() + entries.size());
        checkIndex.reserve(checkIndex.size() + entries.size());
        // An entry has one size and one MD5, which serve as both the plain and the compressed
        // values.
        for (const Resource& entry : entries)
            GetOrAddCheckInfo(entry.path.View(), entry.priority)
                .SetVersionInfo(entry.size, entry.md5, entry.size, entry.md5);
    } catch (const std::exception& e) {
        Log::Error(e.what());
        checkSuccess = false;
    }
    updatableVersionListReady = true;
    RefreshCheckInfoStatus();
}

void ResourceChecker::OnUpdatableFailed(const std::string& uri, const std::string& error) {
    // Without the wanted version there is nothing to compare with, so the check fails. The result
    // is still held back until the other inputs have answered.
    checkSuccess = false;
    updatableVersionListReady = true;
    Log::Error(QVUtility::Format("Updatable version list '{0}' is invalid, error message is '{1}'.", uri,
                                 ErrorText(error)));
    RefreshCheckInfoStatus();
}

void ResourceChecker::OnReadOnlyLoaded(const std::string& bytes) {
    if (readOnlyVersionListReady) throw StageworkException("Read-only version list has been parsed.");
    // The shipped list is the package's: one that cannot be used is logged and counts as empty, so the check
    // still ends.
    try {
        BytesStream stream(bytes);
        LocalVersionList list;
        // A StageworkException passes unchanged; another parse error is wrapped in one that names
        // the list and carries the original. Both end in the outer catch, where they are logged.
        try {
            list = resourceManager.ReadOnlyVersionListSerializer()->Deserialize(stream);
        } catch (const StageworkException&) {
            throw;
        } catch (const std::exception& e) {
            throw StageworkException(
                QVUtility::Format("Parse read-only version list exception '{0}'.", e.what()),
                std::current_exception());
        }
        if (!list.IsValid()) throw StageworkException("Deserialize read-only version list failure.");
        // Looked for before the first merge, so a list refused for a repeat adds no entries at
        // all.
        const size_t repeat = FirstRepeat(list.manifiest);
        if (repeat < list.manifiest.size())
            throw StageworkException(QVUtility::Format("You must set read-only info of '{0}' only once.",
                                                       list.manifiest[repeat].path.String()));
        checkInfos.reserve(checkInfos.size() + list.manifiest.size());
        checkIndex.reserve(checkIndex.size() + list.manifiest.size());
        for (const Resource& entry : list.manifiest)
            GetOrAddCheckInfo(entry.path.View(), 0).SetReadOnlyInfo(entry.size, entry.md5);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    readOnlyVersionListReady = true;
    RefreshCheckInfoStatus();
}

void ResourceChecker::OnReadOnlyFailed() {
    if (readOnlyVersionListReady) throw StageworkException("Read-only version list has been parsed.");
    // A package list that cannot be loaded counts as empty without a log line: no resource is then
    // taken as stored in the package.
    readOnlyVersionListReady = true;
    RefreshCheckInfoStatus();
}

// A list that parses and has entries is merged here. Anything else leads to hashing, and the ready
// flag then stays unset until OnDeepCheckCompleted sets it.
void ResourceChecker::OnReadWriteLoaded(const std::string& bytes) {
    if (readWriteVersionListReady) throw StageworkException("Read-write version list has been parsed.");
    LocalVersionList list;
    bool decoded = false;
    try {
        BytesStream stream(bytes);
        list = resourceManager.ReadWriteVersionListSerializer()->Deserialize(stream);
        decoded = true;
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    // An empty list says nothing about files that may lie in the root, so it is handled like a
    // damaged one.
    if (decoded && !list.manifiest.empty()) {
        try {
            // These entries bring priority 0 and so cannot displace a group from the remote list.
            // An entry without a path names no file and is skipped.
            for (const Resource& entry : list.manifiest)
                if (!entry.path.empty())
                    GetOrAddCheckInfo(entry.path.View(), 0).SetReadWriteInfo(entry.size, entry.md5, false);
        } catch (const std::exception& e) {
            Log::Error(e.what());
        }
        readWriteVersionListReady = true;
        RefreshCheckInfoStatus();
        return;
    }
    Log::ReportInfo(kReportName, "Deserialize version file failed,Use deep check instead", false);
    RunDeepCheck(resourceManager.ReadWritePath());
}

void ResourceChecker::OnReadWriteFailed() {
    if (readWriteVersionListReady) throw StageworkException("Read-write version list has been parsed.");
    // Unlike a list that fails to parse, one that cannot be loaded starts no hashing: the root
    // counts as empty, and wanted resources the package lacks become updates.
    readWriteVersionListReady = true;
    RefreshCheckInfoStatus();
}

// The record only supplies earlier download counts, so a damaged one is logged and does not fail
// the check. One that arrives after a finished hashing is ignored, because that has already set
// the flag.
void ResourceChecker::OnRecordLoaded(const std::string& bytes) {
    if (recordInfoReady) return;
    try {
        recordInfo = QVUtility::Json::ToObjectBeta<RecordInfo>(bytes);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    recordInfoReady = true;
    RefreshCheckInfoStatus();
}

void ResourceChecker::OnRecordFailed() {
    if (recordInfoReady) return;
    recordInfoReady = true;
    RefreshCheckInfoStatus();
}

// The files are listed on the calling thread and hashed in the job. The workers touch only the
// shared run and the counter; the checker itself is reached again only by the completion queued
// for the main thread.
void ResourceChecker::RunDeepCheck(const std::string& targetPath) {
    auto run = std::make_shared<HashRun>();
    // A root such as /data/rw/ becomes /data/rw, so one separator follows it in the paths found.
    // The size test keeps a lone slash from becoming empty.
    run->root = QVUtility::Path::GetRegularPath(targetPath);
    while (run->root.size() > 1 && run->root.back() == '/') run->root.pop_back();
    // With error codes a missing or unreadable folder ends the walk instead of throwing. Even an
    // empty file list goes through the job, so the completion still arrives and sets the flags.
    std::error_code error;
    // Links are neither followed nor hashed: what they point at is no file of the root.
    for (fs::recursive_directory_iterator it(run->root, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // The entry's type as the folder listing gave it: no lstat per file.
        std::error_code statusError;
        if (!it->is_symlink(statusError) && it->is_regular_file(statusError))
            run->files.push_back(it->path().generic_string());
    }
    totalFileCount = static_cast<int32_t>(run->files.size());
    run->slots.resize(run->files.size());
    processedFileCount_->store(0, std::memory_order_release);
    run->started = std::chrono::steady_clock::now();
    // Marks this run as the current one. The completion compares against it, so a Reset or a newer
    // run makes an older result void.
    checkedFileInfo = run;

    // Passed to the job as a shared pointer, so the queue object still exists when the job posts
    // its completion.
    std::shared_ptr<EngineThreadModule> module = resourceManager.SharedThreadModule();
    const std::weak_ptr<ResourceChecker*> alive = alive_;
    ThreadedRunner::RunShortLiving(
        [alive](std::shared_ptr<HashRun>& job, std::shared_ptr<std::atomic<int32_t>>& processed,
                std::shared_ptr<EngineThreadModule>& queue) {
            // An iteration writes only the slot with its own index, and the main thread reads the
            // slots only in the completion queued after the loop.
            ThreadedRunner::ParallelFor(job->files.size(), [&job, &processed](size_t i) {
                const std::string& path = job->files[i];
                // Files below a VersionList folder are left unhashed. Their slots stay empty, so
                // the hashing makes no CheckInfo for them that could mark them as out of use.
                if (path.find("/VersionList/") == std::string::npos) {
                    try {
                        // Unbuffered: the digest's own 64 KiB reads then go straight from the file.
                        std::ifstream in;
                        // Has to come before open, because a standard library may ignore a buffer
                        // change on an open file.
                        in.rdbuf()->pubsetbuf(nullptr, 0);
                        in.open(path, std::ios::binary);
                        if (!in) throw std::runtime_error("Can not open '" + path + "'.");
                        std::string md5 = QVUtility::MD5Hash(in);
                        const int64_t length = static_cast<int64_t>(fs::file_size(path));
                        // With the root /data/rw of 8 characters, /data/rw/a/b.dat is cut at 9 and
                        // becomes a/b.dat, the relative form that the lists' names are matched
                        // against.
                        job->slots[i] = DeepCheckFileInfo{ResourceName(path.substr(job->root.size() + 1), 0),
                                                          length, std::move(md5)};
                    } catch (const std::exception& e) {
                        // The slot stays empty, so the file counts as absent from the root and one
                        // bad file does not stop the others.
                        Log::Error(e.what());
                    }
                }
                // Outside the try block, so skipped and failed files count as well and the number
                // can reach totalFileCount.
                processed->fetch_add(1, std::memory_order_acq_rel);
            });
            // Weak, so that the queued call does not keep a dropped run's results in memory. The
            // current run is kept alive by checkedFileInfo until the completion runs.
            std::weak_ptr<HashRun> finished = job;
            queue->RunOnMainThread([alive, finished] {
                const auto self = alive.lock();
                const auto run = finished.lock();
                if (self && run) (*self)->OnDeepCheckCompleted(run);
            });
        },
        run, processedFileCount_, module);
}

void ResourceChecker::OnDeepCheckCompleted(const std::shared_ptr<HashRun>& run) {
    if (checkedFileInfo != run) return;  // reset or shut down meanwhile
    const auto elapsed = std::chrono::steady_clock::now() - run->started;
    // The caller still holds the run, so dropping the member does not free the slots read below.
    checkedFileInfo.reset();
    for (std::optional<DeepCheckFileInfo>& slot : run->slots)
        if (slot)
            GetOrAddCheckInfo(std::move(slot->resourceName))
                .SetReadWriteInfo(static_cast<int32_t>(slot->Length), ListText(slot->Md5), false);
    readWriteVersionListReady = true;
    recordInfoReady = true;
    engine::Log::Info(QVUtility::Format(
        "time is {0}", std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    RefreshCheckInfoStatus();  // may end the check, and with it this object
}

// The gate that each input passes last, after setting its flag. Nothing in a handler may touch
// members after this call, since the completion handler may destroy the checker.
void ResourceChecker::RefreshCheckInfoStatus() {
    if (!updatableVersionListReady || !readOnlyVersionListReady || !readWriteVersionListReady ||
        !recordInfoReady)
        return;
    // A failed check fills no table and deletes nothing: without a usable version list, local
    // files would wrongly look out of use.
    if (!checkSuccess) {
        Complete(false, 0, 0, 0, 0, 0, 0, nullptr);
        return;
    }
    // Fetched only after the success test, because the tables are made by OnUpdatableLoaded once
    // it has accepted the list.
    ResourceManager::ResourceInfoTable* infos = resourceManager.ResourceInfos();
    ResourceManager::ReadWriteInfoTable* readWriteInfos = resourceManager.ReadWriteResourceInfos();
    const std::string& readWrite = resourceManager.ReadWritePath();
    int32_t removed = 0;
    int32_t updates = 0;
    int64_t total = 0;
    int64_t compressed = 0;
    // One pass classifies, records and cleans up. For a wanted entry of 300 bytes whose local
    // copies both differ, updates grows by 1 and total and compressed by 300 each, since both
    // lengths come from the same list field.
    for (CheckInfo& info : checkInfos) {
        info.RefreshStatus();
        const ResourceName& name = info.GetResourceName();
        switch (info.Status()) {
            // Made in place: the tables share the name's text and hold no temporaries' copies.
            case CheckStatus::StorageInReadOnly:
                // The first of the two closing flags is true only for a package copy; the second
                // is false only for an entry that still has to be downloaded.
                infos->try_emplace(name, name, info.Length(), info.Md5(), info.CompressedLength(), true,
                                   true);
                break;
            case CheckStatus::StorageInReadWrite:
                infos->try_emplace(name, name, info.Length(), info.Md5(), info.CompressedLength(), false,
                                   true);
                // Only files whose copy in the root is current are entered here; package copies
                // and pending updates are left out.
                readWriteInfos->try_emplace(name, info.Length(), info.Md5());
                break;
            case CheckStatus::Update:
                infos->try_emplace(name, name, info.Length(), info.Md5(), info.CompressedLength(), false,
                                   false);
                ++updates;
                total += info.Length();
                compressed += info.CompressedLength();
                // Raised while checkInfos is being walked, so a handler must not reset this
                // checker or add entries to it.
                if (ResourceNeedUpdate) {
                    // One text for both when the lists give the same MD5, as they do today.
                    const bool same = info.CompressedMd5() == info.Md5();
                    const std::string md5(info.Md5());
                    const std::string compressedMd5 = same ? std::string() : info.CompressedMd5().String();
                    ResourceNeedUpdate(name, info.Length(), md5, info.CompressedLength(),
                                       same ? md5 : compressedMd5);
                }
                break;
            // Neither status gets a table entry. An out-of-use name that has a file in the root is
            // dealt with by the removal below.
            case CheckStatus::Unavailable:
            case CheckStatus::Disuse:
                break;
            default:
                throw StageworkException(
                    QVUtility::Format("Check resources '{0}' error with unknown status.", name.Name()));
        }
        // Takes out-of-use files and root copies made surplus by a matching package copy. An
        // outdated copy of an entry to be updated is also marked but stays on disk here.
        if (info.NeedRemove() && info.Status() != CheckStatus::Update) {
            ++removed;
            // Only a file or a link inside the root is removed, never what a link points at.
            if (const std::optional<std::string> path = PathInsideRoot(readWrite, name.Name())) {
                // The error-code forms do not throw, so a file that cannot be examined or deleted
                // does not stop the check. Directories fail the type test and are left alone.
                std::error_code error;
                const fs::file_type type = fs::symlink_status(*path, error).type();
                if (type == fs::file_type::regular || type == fs::file_type::symlink)
                    fs::remove(*path, error);
            }
        }
    }
    // Only a removal in this pass can have emptied a folder, so the walk over the root is skipped
    // when there was none.
    if (removed > 0) QVUtility::Path::RemoveEmptyDirectory(readWrite);
    JsonDictionary result;
    result.Set("movedCount", 0);
    result.Set("removedCount", removed);
    result.Set("updateCount", updates);
    result.Set("totalLength", total);
    result.Set("compressLength", 0);
    Log::ReportInfo(kReportName, QVUtility::Json::ToJson(result), false);

    int32_t downloadedCount = 0;
    int64_t downloadedLength = 0;
    const GroupRecords* records = nullptr;
    // Earlier counts are passed on only if the record was written for this same version and no
    // deep check was requested. Otherwise the handler gets zeros and no group records.
    if (recordInfo && recordInfo->versionMD5 == versionFileMD5 && !deepCheck) {
        downloadedCount = recordInfo->downloadedCount;
        downloadedLength = recordInfo->downloadedLength;
        records = &recordInfo->groupRecordInfos;
    }
    // Cleared before Complete, after which this object may no longer exist. The records pointer
    // stays valid because it points into recordInfo, not into these containers.
    checkInfos.clear();
    checkIndex.clear();
    Complete(checkSuccess, removed, updates, total, compressed, downloadedCount, downloadedLength, records);
}

void ResourceChecker::Complete(bool success, int32_t removed, int32_t updates, int64_t total,
                               int64_t compressed, int32_t downloadedCount, int64_t downloadedSize,
                               const GroupRecords* records) {
    // The handler may drop this check: it is the last thing done here. The record travels in a copy.
    if (!ResourceCheckComplete) return;
    // The local copy keeps the delegate alive while it runs, even if the handler destroys the
    // checker and its member with it.
    const CheckCompleteHandler handler = ResourceCheckComplete;
    std::optional<GroupRecords> copy;
    if (records != nullptr) copy = *records;
    // The records pointer refers to a local copy and ends with this call, so a handler has to copy
    // what it wants to keep. The 0 after success is the moved count, as in the report.
    handler(success, 0, removed, updates, total, compressed, downloadedCount, downloadedSize,
            copy ? &*copy : nullptr);
}

}  // namespace QVFramework::Download
