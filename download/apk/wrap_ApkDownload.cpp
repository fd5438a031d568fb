// How scripts see the package update: StartUpdateApk from the version record or its JSON text, with a
// free-space function (folder) -> bytes; the commands; ApkResourcePath read-only, as only a verified package
// may be installed; each event as AddOnX(fn)/RemoveOnX(fn) (removal by the same function).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "download/apk/ApkDownload.h"
#include "download/facade/ScriptHandlers.h"
#include "download/facade/WDownload.h"

namespace QVFramework {
// This declaration takes the place of an include, so it has to be kept equal to the definition by
// hand: changed parameter types would surface only when linking, not when compiling.
WDownload::RspVsn RecordOf(const binding::LuaValue& value, const char* parameter);
}  // namespace QVFramework

namespace QVFramework::Download {

namespace {

// One list per event, its template arguments being what the event hands to a script function. The
// lists are separate, so a function added for both confirm events can be removed from one and stay
// on the other.
struct Handlers {
    ScriptHandlers<const DetailInfo&> downloadUpdate;
    ScriptHandlers<bool, int> downloadCompleted;
    ScriptHandlers<> networkChangeToCarrier;
    ScriptHandlers<int64_t> confirmDownloadInCarrier;
    ScriptHandlers<int64_t> confirmDownload;
};

// An absent script function becomes an empty AvailableSpace instead of a wrapper around nothing,
// so the receiver can test for it before calling.
ApkDownload::AvailableSpace SpaceOf(binding::LuaFunction function) {
    if (!function) return {};
    // Copies of the returned callable share this one LuaFunction, which lives until the last copy
    // is gone.
    auto fn = std::make_shared<binding::LuaFunction>(std::move(function));
    return [fn](const std::string& folder) { return fn->Call<int64_t>(folder); };
}

// Each Add lambda wraps the script function in a native action and subscribes that action; the
// matching Remove lambda must find the same action again, as ApkDownload knows only the action and
// not the script function.
void WrapEvents(binding::ClassBinder<ApkDownload>& bound) {
    // Captured by value in all ten lambdas below, so the lists outlive this call and an Add and
    // its Remove work on the same list.
    auto handlers = std::make_shared<Handlers>();
    // Shared by the two confirm events, whose only argument is a byte count.
    const auto size = [](const binding::LuaFunction& f, int64_t bytes) { f.Call(bytes); };
    bound
        .StaticFunction("AddOnDownloadUpdate",
                        [handlers](binding::LuaFunction fn) {
                            ApkDownload::AddOnDownloadUpdate(handlers->downloadUpdate.Add(
                                std::move(fn), [](const binding::LuaFunction& f, const DetailInfo& info) {
                                    // The script gets its own copy, group map included: it may
                                    // keep the object after the callback or write to it without
                                    // touching the snapshot that other handlers receive.
                                    f.Call(std::make_shared<DetailInfo>(info));
                                }));
                        })
        .StaticFunction("RemoveOnDownloadUpdate",
                        [handlers](const binding::LuaFunction& fn) {
                            // Nothing is unsubscribed when Take finds no action for this function,
                            // so removing a function that was not added is harmless here.
                            if (auto action = handlers->downloadUpdate.Take(fn))
                                ApkDownload::RemoveOnDownloadUpdate(*action);
                        })
        .StaticFunction("AddOnDownloadCompleted",
                        [handlers](binding::LuaFunction fn) {
                            ApkDownload::AddOnDownloadCompleted(handlers->downloadCompleted.Add(
                                std::move(fn),
                                [](const binding::LuaFunction& f, bool ok, int code) { f.Call(ok, code); }));
                        })
        .StaticFunction("RemoveOnDownloadCompleted",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->downloadCompleted.Take(fn))
                                ApkDownload::RemoveOnDownloadCompleted(*action);
                        })
        .StaticFunction("AddOnNetworkChangeToCarrier",
                        [handlers](binding::LuaFunction fn) {
                            ApkDownload::AddOnNetworkChangeToCarrier(handlers->networkChangeToCarrier.Add(
                                std::move(fn), [](const binding::LuaFunction& f) { f.Call(); }));
                        })
        .StaticFunction("RemoveOnNetworkChangeToCarrier",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->networkChangeToCarrier.Take(fn))
                                ApkDownload::RemoveOnNetworkChangeToCarrier(*action);
                        })
        .StaticFunction("AddOnConfirmDownloadInCarrier",
                        [handlers, size](binding::LuaFunction fn) {
                            ApkDownload::AddOnConfirmDownloadInCarrier(
                                handlers->confirmDownloadInCarrier.Add(std::move(fn), size));
                        })
        .StaticFunction("RemoveOnConfirmDownloadInCarrier",
                        [handlers](const binding::LuaFunction& fn) {
                            if (auto action = handlers->confirmDownloadInCarrier.Take(fn))
                                ApkDownload::RemoveOnConfirmDownloadInCarrier(*action);
                        })
        .StaticFunction(
            "AddOnConfirmDownload",
            [handlers, size](binding::LuaFunction fn) {
                ApkDownload::AddOnConfirmDownload(handlers->confirmDownload.Add(std::move(fn), size));
            })
        .StaticFunction("RemoveOnConfirmDownload", [handlers](const binding::LuaFunction& fn) {
            if (auto action = handlers->confirmDownload.Take(fn))
                ApkDownload::RemoveOnConfirmDownload(*action);
        });
}

}  // namespace

// Functions whose arguments or results need converting go through lambdas; the plain commands are
// bound by address, so a change to their signatures in ApkDownload changes what scripts must pass.
void WrapApkDownload(binding::LuaEnv& env) {
    binding::ClassBinder<ApkDownload> bound(env, "QVFramework.Download.ApkDownload");
    bound
        .StaticFunction("StartUpdateApk",
                        [](const binding::LuaValue& vsn, const std::string& gameCode,
                           binding::LuaFunction availableSpaceChecker, std::optional<int> maxAgentCount) {
                            // An omitted maxAgentCount is passed on as 0. RecordOf takes the
                            // record in either form and is given the script-side parameter name
                            // along with it.
                            return ApkDownload::StartUpdateApk(RecordOf(vsn, "vsnConfigJson"), gameCode,
                                                               SpaceOf(std::move(availableSpaceChecker)),
                                                               maxAgentCount.value_or(0));
                        })
        .StaticFunction("GetDetailInfo",
                        [] {
                            // No snapshot yields an empty pointer; otherwise the script gets a
                            // copy, so later changes to the native snapshot do not show in it and
                            // a new call is needed for fresh figures.
                            const DetailInfo* info = ApkDownload::GetDetailInfo();
                            return info == nullptr ? nullptr : std::make_shared<DetailInfo>(*info);
                        })
        .StaticFunction("Shutdown", &ApkDownload::Shutdown)
        .StaticFunction("ConfirmStartInCarrierNet", &ApkDownload::ConfirmStartInCarrierNet)
        .StaticFunction("ResumeDownload", &ApkDownload::ResumeDownload)
        .StaticFunction("RetryDownload", &ApkDownload::RetryDownload)
        .StaticFunction("InstallApk", &ApkDownload::InstallApk)
        .StaticFunction("OpenStoreUrl", &ApkDownload::OpenStoreUrl)
        .StaticProperty("ApkResourcePath", [] { return ApkDownload::ApkResourcePath(); });
    // Uses the same binder, so the event functions land on the same script class as the commands.
    WrapEvents(bound);
}

}  // namespace QVFramework::Download
