// Feeds arbitrary reply texts to the log upload's completion: every reply yields exactly one outcome the
// service step knows (accepted, a service refusal 101 to 104, or unreadable), and no console line grows
// with the reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "net/detail/PeerInput.h"
#include "net/log/LogUploadQueues.h"
#include "net/log/LogUploader.h"
#include "net/log/Strategy.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    engine::Log::AddHook([](engine::LogType, std::string_view message) {
        if (message.size() > QV::WNet::detail::kPeerTextLimit + 128) __builtin_trap();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QV::Log;
    const std::string text(reinterpret_cast<const char*>(data), size);
    StrategyTable strategies;
    LogUploadQueues queues;
    LogUploader uploader(strategies, queues, [] { return std::string("2006"); }, {});
    uploader.PostFinished(0, text, "");
    const std::optional<RequestIdentifier> outcome = queues.CompletedTask.TryPop();
    if (!outcome || !queues.CompletedTask.Empty()) __builtin_trap();
    const int64_t code = outcome->ErrorCode;
    if (code != kPostDataSuccess && code != kParseRspFailed && !outcome->CheckIsInteralError())
        __builtin_trap();
    if (uploader.InFlight()) __builtin_trap();
    return 0;
}
