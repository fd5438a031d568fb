// How scripts see the version query: RequestVsnInternal and the fields of ReqVsn and RspVsn; cdnUrl is a
// 1-based list, or nil when the reply had none.
#include "net/rpc/WNetUtility.h"

#include <memory>
#include <string>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"

namespace QV::WNet::Utility {

// Registers the version query and its two record types in a Lua environment. The records are bound
// member by member and can be constructed by scripts, while RequestVsnInternal goes through a
// lambda that turns the Lua function into the C++ callback type.
void WrapWNetUtility(binding::LuaEnv& env) {
    using ReqVsn = WNetUtility::ReqVsn;
    using RspVsn = WNetUtility::RspVsn;
    binding::ClassBinder<WNetUtility>(env, "QV.WNet.Utility.WNetUtility")
        .StaticFunction("RequestVsnInternal",
                        [](const std::string& url, int port, std::shared_ptr<ReqVsn> reqVsn,
                           binding::LuaFunction callback, int retryCount, float timeout) {
                            WNetUtility::RspVsnCallback onAnswer;
                            // Without a Lua function onAnswer stays empty: the request is still
                            // sent, and its answer is dropped.
                            if (callback) {
                                // std::function copies its target, so the Lua function sits behind
                                // a shared pointer: copies of onAnswer share one function, which
                                // lives until the last copy is gone.
                                auto fn = std::make_shared<binding::LuaFunction>(std::move(callback));
                                onAnswer = [fn](std::shared_ptr<RspVsn> rsp) { fn->Call(rsp); };
                            }
                            WNetUtility::RequestVsnInternal(url, port, std::move(reqVsn), std::move(onAnswer),
                                                            retryCount, timeout);
                        });
    binding::ClassBinder<ReqVsn>(env, "QV.WNet.Utility.WNetUtility.ReqVsn")
        .Constructor<>()
        .Property("vsn", &ReqVsn::vsn)
        .Property("appName", &ReqVsn::appName)
        .Property("sid", &ReqVsn::sid)
        .Method("ToJson", &ReqVsn::ToJson);
    binding::ClassBinder<RspVsn>(env, "QV.WNet.Utility.WNetUtility.RspVsn")
        .Constructor<>()
        .Property("isSuccess", &RspVsn::isSuccess)
        .Property("errorMsg", &RspVsn::errorMsg)
        .Property("vsn", &RspVsn::vsn)
        .Property("cdnUrl", &RspVsn::cdnUrl)
        .Property("md5", &RspVsn::md5)
        .Property("storeUrl", &RspVsn::storeUrl)
        .Property("disableApkDownload", &RspVsn::disableApkDownload)
        .Property("speedCheckFile", &RspVsn::speedCheckFile)
        .Method("ToString", &RspVsn::ToString);
}

}  // namespace QV::WNet::Utility
