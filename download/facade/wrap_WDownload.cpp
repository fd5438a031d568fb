// How scripts see the download facade: Setup with a callback, GetAssetPath returning the path and its
// offset, the settings as fields, InitDownload from the version record or its JSON text, the commands, and
// each event as AddOnX(fn)/RemoveOnX(fn) (removal by the same function). CallSdkFunction takes a function
// (name, args) answering a text or nil. The hot-update record is QV.HotUpdateManager.Instance, its states
// QV.DownloadState.
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "binding/BindEnum.h"
#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "download/facade/HotUpdateManager.h"
#include "download/facade/ScriptHandlers.h"
#include "download/facade/WDownload.h"
#include "engine/core/Log.h"

namespace QVFramework {

// Also read by the hot-update record's binding below.
WDownload::RspVsn RecordOf(const binding::LuaValue& value, const char* parameter);

namespace {

using Download::DetailInfo;
using Download::GroupInfo;
using Download::ResourceUpdateSuccessEventArgs;

// Holds one table per event, shared by that event's Add and Remove functions. A script knows its
// handler as a Lua function while the facade knows it as a native action, so the table has to give
// back on removal the same action that was handed out on adding. The template arguments must match
// the facade's StageworkAction types.
struct Handlers {
    ScriptHandlers<const DetailInfo&> downloadUpdate;
    ScriptHandlers<bool, int> downloadCompleted;
    ScriptHandlers<const ResourceUpdateSuccessEventArgs&> resourceUpdated;
    ScriptHandlers<> networkChangeToCarrier;
    ScriptHandlers<int64_t, bool> confirmDownloadInCarrier;
    ScriptHandlers<int, bool> groupDownloadCompleted;
};

// The scripts' copy of one updated resource: the pooled record is reused once its handlers return.
struct ResourceUpdated {
    // The fields are filled by position in the resource-updated handler, so their order is part of
    // the contract. The three texts share a type, and swapping two of them would still compile and
    // give scripts the wrong values.
    std::string name;
    std::string downloadPath;
    std::string downloadUri;
    int32_t length = 0;
    int32_t compressedLength = 0;
};

// The text at the value, when it is one.
std::optional<std::string> TextOf(const binding::LuaValue& value) {
    // An empty value is turned away before State() is dereferenced below. Callers therefore get
    // the same answer for it as for a table or an object: no text.
    if (!value) return std::nullopt;
    lua_State* L = value.State()->L;
    value.Push(L);
    std::optional<std::string> text;
    // The exact type is tested because lua_isstring would also accept numbers, and lua_tolstring
    // would turn one into a string in place. The number 12 thus gives nothing, while the string
    // "12" gives a text.
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t size = 0;
        const char* data = lua_tolstring(L, -1, &size);
        // Copies by length, so bytes after an embedded zero are kept. The copy must be made before
        // the pop, since the pointer belongs to the Lua string and Lua may collect that once it is
        // off the stack.
        text.emplace(data, size);
    }
    // Balances the Push on both paths, text or not, so the caller's stack is left as it was.
    lua_pop(L, 1);
    return text;
}

// Turns a script's comparison function into the native checker. No function gives an empty
// checker, the same value InitDownload has as its default, so leaving the argument out means the
// same from scripts and from C++.
WDownload::VersionChecker CheckerOf(binding::LuaFunction function) {
    if (!function) return {};
    // std::function copies its target whenever it is copied itself. Holding the Lua function
    // through a shared pointer lets those copies share one reference, which lasts until the last
    // copy goes.
    auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
    return [fn](const std::string& a, const std::string& b) { return fn->Call<int>(a, b); };
}

// Gives scripts an object of their own in place of a pointer into the controller. The controller
// hands out the same snapshot each time, so without the copy a value kept by a script would change
// under it, or dangle after Shutdown. Null stays null.
template <typename T>
std::shared_ptr<T> Copy(const T* value) {
    return value == nullptr ? nullptr : std::make_shared<T>(*value);
}

void WrapEvents(binding::ClassBinder<WDownload>& bound) {
    // Made once per call and captured by each lambda below, which keeps the tables alive as long
    // as the bound functions and lets a Remove find what its Add stored.
    auto handlers = std::make_shared<Handlers>();
    bound
        .StaticFunction("AddOnDownloadUpdate",
                        [handlers](binding::LuaFunction fn) {
                            // The table's Add runs first, as the argument: it takes over the Lua
                            // function together with the code that calls it, and returns the
                            // action that the facade subscribes.
                            WDownload::AddOnDownloadUpdate(handlers->downloadUpdate.Add(
                                std::move(fn),
                                [](const binding::LuaFunction& f, const DetailInfo& info) { f.Call(info); }));
                        })
        .StaticFunction("RemoveOnDownloadUpdate",
                        [handlers](const binding::LuaFunction& fn) {
                            // A function that is not in the table gives no action, so removing an
                            // unknown handler ends here without reaching the facade.
                            if (auto action = handlers->downloadUpdate.Take(fn))
                                WDownload::RemoveOnDownloadUpdate(*action);
                        })
        .StaticFunction("AddOnDownloadCompleted",
                        [handlers](binding::LuaFunction fn) {
                            WDownload::AddOnDownloadCompleted(handlers->downloadCompleted.Add(
                                std::move(fn),
                                [](const binding::LuaFunction& f, bool ok, int code) { f.Call(ok, code); }));
                        })
        .StaticFunction("RemoveOnDownloadCompleted",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->downloadCompleted.Take(fn))
                                WDownload::RemoveOnDownloadCompleted(*action);
                        })
        .StaticFunction("AddOnResourceUpdated",
                        [handlers](binding::LuaFunction fn) {
                            WDownload::AddOnResourceUpdated(handlers->resourceUpdated.Add(
                                std::move(fn),
                                [](const binding::LuaFunction& f, const ResourceUpdateSuccessEventArgs& e) {
                                    // Built inside the handler, while the pooled record is still
                                    // valid. The script receives this copy and may keep it after
                                    // returning.
                                    f.Call(ResourceUpdated{e.Name(), e.DownloadPath(), e.DownloadUri(),
                                                           e.Length(), e.CompressedLength()});
                                }));
                        })
        .StaticFunction("RemoveOnResourceUpdated",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->resourceUpdated.Take(fn))
                                WDownload::RemoveOnResourceUpdated(*action);
                        })
        .StaticFunction("AddOnNetworkChangeToCarrier",
                        [handlers](binding::LuaFunction fn) {
                            WDownload::AddOnNetworkChangeToCarrier(handlers->networkChangeToCarrier.Add(
                                std::move(fn), [](const binding::LuaFunction& f) { f.Call(); }));
                        })
        .StaticFunction("RemoveOnNetworkChangeToCarrier",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->networkChangeToCarrier.Take(fn))
                                WDownload::RemoveOnNetworkChangeToCarrier(*action);
                        })
        .StaticFunction("AddOnConfirmDownloadInCarrier",
                        [handlers](binding::LuaFunction fn) {
                            WDownload::AddOnConfirmDownloadInCarrier(handlers->confirmDownloadInCarrier.Add(
                                std::move(fn), [](const binding::LuaFunction& f, int64_t bytes,
                                                  bool firstPack) { f.Call(bytes, firstPack); }));
                        })
        .StaticFunction("RemoveOnConfirmDownloadInCarrier",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->confirmDownloadInCarrier.Take(fn))
                                WDownload::RemoveOnConfirmDownloadInCarrier(*action);
                        })
        .StaticFunction("AddOnGroupDownloadCompleted",
                        [handlers](binding::LuaFunction fn) {
                            WDownload::AddOnGroupDownloadCompleted(handlers->groupDownloadCompleted.Add(
                                std::move(fn), [](const binding::LuaFunction& f, int priority, bool success) {
                                    f.Call(priority, success);
                                }));
                        })
        .StaticFunction("RemoveOnGroupDownloadCompleted", [handlers](const binding::LuaFunction& fn) {
            // With an unknown function the facade is not called, so the exception it throws when
            // the module cannot be had cannot come from such a removal.
            if (auto action = handlers->groupDownloadCompleted.Take(fn))
                WDownload::RemoveOnGroupDownloadCompleted(*action);
        });
}

}  // namespace

// The version record as the scripts hold it: the record itself, or its JSON text (GetVsnConfig's form).
WDownload::RspVsn RecordOf(const binding::LuaValue& value, const char* parameter) {
    WDownload::RspVsn record;
    // Text is tried first, so a string is read as JSON and is not offered to the record conversion
    // below. Anything else, nil and numbers included, gives no text and falls through.
    if (std::optional<std::string> text = TextOf(value)) {
        // Empty text is refused before parsing, and a failed parse ends in the same exception. For
        // "rspVsn" the message reads "Value cannot be null. (Parameter 'rspVsn')", even when the
        // text was present but unreadable.
        if (text->empty() || !record.FromJson(*text))
            throw std::invalid_argument(std::string("Value cannot be null. (Parameter '") + parameter + "')");
        return record;
    }
    // TextOf answers nothing for an empty value too, so that case arrives here and must be stopped
    // before State() is used.
    if (!value)
        throw std::invalid_argument(std::string("Value cannot be null. (Parameter '") + parameter + "')");
    lua_State* L = value.State()->L;
    value.Push(L);
    // The record is assigned to the local variable before the pop, so the result does not depend
    // on the stack slot staying in place.
    record = binding::Stack<WDownload::RspVsn>::Get(L, -1);
    lua_pop(L, 1);
    return record;
}

// Binds the resource copy first, with getters only, then the facade. Scripts see the copy under
// the event argument's class name, although the bound C++ type is the local struct.
void WrapWDownload(binding::LuaEnv& env) {
    binding::ClassBinder<ResourceUpdated>(env, "QVFramework.Download.ResourceUpdateSuccessEventArgs")
        .Property("Name", [](const ResourceUpdated& e) { return e.name; })
        .Property("DownloadPath", [](const ResourceUpdated& e) { return e.downloadPath; })
        .Property("DownloadUri", [](const ResourceUpdated& e) { return e.downloadUri; })
        .Property("Length", [](const ResourceUpdated& e) { return e.length; })
        .Property("CompressedLength", [](const ResourceUpdated& e) { return e.compressedLength; });
    // Kept as a named binder because WrapEvents continues on it at the end, which puts the events
    // on the same script class as the commands and settings.
    binding::ClassBinder<WDownload> bound(env, "QVFramework.WDownload");
    bound
        .StaticFunction("Setup",
                        [](const std::string& readWritePath, const std::string& readOnlyPath,
                           const std::string& addressRoot, binding::LuaFunction completed) {
                            // Stays empty when the script gives no callback, and Setup then
                            // receives an empty function.
                            std::function<void(bool)> onCompleted;
                            if (completed) {
                                // Setup may call back in a later frame, after this lambda has
                                // returned, so the callback must own the Lua function and not
                                // refer to the parameter.
                                auto fn = std::make_shared<binding::LuaFunction>(std::move(completed));
                                onCompleted = [fn](bool result) { fn->Call(result); };
                            }
                            WDownload::Setup(readWritePath, readOnlyPath, addressRoot, onCompleted);
                        })
        .StaticFunction("GetAssetPath",
                        [](const std::string& internalId) {
                            // The native call reports the offset through a reference. The tuple
                            // turns path and offset into two script results, as in "local path,
                            // offset = GetAssetPath(id)".
                            uint64_t offset = 0;
                            std::string path = WDownload::GetAssetPath(internalId, offset);
                            return std::make_tuple(std::move(path), offset);
                        })
        // The record, or its JSON text (nil or "" throws, as an unreadable text does).
        .StaticFunction("InitDownload",
                        [](const binding::LuaValue& vsnConfig, const std::string& gameCode,
                           std::optional<int> maxAgentCount, binding::LuaFunction customVersionChecker) {
                            // Repeats the default of the C++ declaration, which does not apply
                            // here because the argument is passed explicitly. Only a missing count
                            // becomes 16; a given 0 is passed on as 0.
                            const int agents = maxAgentCount.value_or(16);
                            WDownload::VersionChecker checker = CheckerOf(std::move(customVersionChecker));
                            // Text goes to the JSON form, which does its own checking. Other
                            // values go through RecordOf under the same parameter name, so nil and
                            // bad text are reported alike. The checker is moved in both branches,
                            // but only one of them runs.
                            if (std::optional<std::string> json = TextOf(vsnConfig))
                                return WDownload::InitDownload(*json, gameCode, agents, std::move(checker));
                            return WDownload::InitDownload(RecordOf(vsnConfig, "vsnConfigJson"), gameCode,
                                                           agents, std::move(checker));
                        })
        .StaticFunction("StartDownload", &WDownload::StartDownload)
        .StaticFunction("PauseDownload", &WDownload::PauseDownload)
        .StaticFunction("ResumeDownload", &WDownload::ResumeDownload)
        .StaticFunction("RetryDownload", &WDownload::RetryDownload)
        .StaticFunction("StartSilenceUpdate", &WDownload::StartSilenceUpdate)
        .StaticFunction("ConfirmStartInCarrierNet", &WDownload::ConfirmStartInCarrierNet)
        .StaticFunction(
            "SwitchToBackground",
            [](std::optional<int> agentCount) { WDownload::SwitchToBackground(agentCount.value_or(1)); })
        .StaticFunction("DownloadSingleFile", &WDownload::DownloadSingleFile)
        .StaticFunction("GetDetailInfo", [] { return Copy(WDownload::GetDetailInfo()); })
        .StaticFunction("GetGroupInfo", [](int group) { return Copy(WDownload::GetGroupInfo(group)); })
        .StaticFunction("GetPauseState", &WDownload::GetPauseState)
        .StaticFunction("SetCheckAvailableSpace",
                        [](binding::LuaFunction function) {
                            // Without a function the setting is cleared. Returning here matters,
                            // because wrapping the missing function would install a callback with
                            // nothing to call.
                            if (!function) return WDownload::SetCheckAvailableSpace(nullptr);
                            auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
                            WDownload::SetCheckAvailableSpace(
                                [fn](const std::string& root) { return fn->Call<int64_t>(root); });
                        })
        .StaticFunction("Shutdown", &WDownload::Shutdown)
        .StaticFunction("GetReadableSize", &WDownload::GetReadableSize)
        .StaticFunction("GetReadableSpeed", &WDownload::GetReadableSpeed)
        .StaticProperty("MaxWorkerCount", &WDownload::MaxWorkerCount, &WDownload::SetMaxWorkerCount)
        .StaticProperty("ForceDisableRangeDownload", &WDownload::ForceDisableRangeDownload,
                        &WDownload::SetForceDisableRangeDownload)
        .StaticProperty("ForceDisableNativeDownload", &WDownload::ForceDisableNativeDownload,
                        &WDownload::SetForceDisableNativeDownload)
        .StaticProperty("DisableSilenceUpdate", &WDownload::DisableSilenceUpdate,
                        &WDownload::SetDisableSilenceUpdate)
        .StaticProperty("ReadTimeout", &WDownload::ReadTimeout, &WDownload::SetReadTimeout)
        .StaticProperty("RedundantSize", &WDownload::RedundantSize, &WDownload::SetRedundantSize)
        .StaticProperty("CallSdkFunction", &WDownload::CallSdkFunction, &WDownload::SetCallSdkFunction)
        .StaticProperty("CallSdkService", &WDownload::CallSdkService, &WDownload::SetCallSdkService);
    // Comes after the plain functions and works on the same binder, passed by reference.
    WrapEvents(bound);
}

}  // namespace QVFramework

namespace QV {

namespace {

// An empty tag that gives the enum binding a C++ type of its own to register the state table
// under. No object of it is made here.
struct DownloadStateTable {};

// Wraps an object in a shared pointer that does not own it: the aliasing constructor is given an
// empty owner, so there is no count and nothing is deleted when the last handle goes. A plain
// shared pointer would delete the singleton. The instance must outlive the handles.
template <typename T>
std::shared_ptr<T> Unowned(T& instance) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &instance);
}

}  // namespace

void WrapHotUpdateManager(binding::LuaEnv& env) {
    // The left side is the name scripts use, the right side the native state. State below returns
    // the native value as a 32-bit integer, so a new state needs an entry here to have a name in
    // scripts.
    static const std::pair<const char*, DownloadState> kStates[] = {
        {"Complete", DownloadState::Complete},
        {"FirstPart", DownloadState::FirstPart},
        {"SecondPart", DownloadState::SecondPart},
        {"ThirdPart", DownloadState::ThirdPart},
        {"DownloadFailed", DownloadState::DownloadFailed}};
    binding::BindEnum<DownloadStateTable>(env, "QV.DownloadState", kStates);
    binding::ClassBinder<HotUpdateManager>(env, "QV.HotUpdateManager")
        .StaticProperty("Instance", [] { return Unowned(HotUpdateManager::Instance()); })
        .StaticFunction("GetGroupInfo",
                        [](const QVFramework::Download::DetailInfo& info, int group) {
                            // Uses find because the map is const here and a lookup must not
                            // insert. A missing group gives null; a found one is copied, so the
                            // result stays valid after the detail object has gone.
                            const auto found = info.groupInfos.find(group);
                            return found == info.groupInfos.end()
                                       ? nullptr
                                       : std::make_shared<QVFramework::Download::GroupInfo>(found->second);
                        })
        .Property("State", [](const HotUpdateManager& m) { return static_cast<int32_t>(m.State()); })
        .Property("cachedSidKey",
                  [](const HotUpdateManager&) { return std::string(HotUpdateManager::cachedSidKey); })
        .Method("StartDownload",
                [](HotUpdateManager& m, const binding::LuaValue& rspVsn) {
                    // The record is converted before the manager is called, so nil or unreadable
                    // text throws, naming "rspVsn", and no download is started.
                    m.StartDownload(QVFramework::RecordOf(rspVsn, "rspVsn"));
                })
        .Method("RetryDownload", &HotUpdateManager::RetryDownload)
        .Method("Shutdown", &HotUpdateManager::Shutdown)
        .Method("GetCacheSid", &HotUpdateManager::GetCacheSid)
        .Method("SetCacheSid", &HotUpdateManager::SetCacheSid)
        .Method("ClearCacheSid", &HotUpdateManager::ClearCacheSid);
}

}  // namespace QV
