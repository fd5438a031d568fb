// The login-centre combination: 12 URL templates filled with the domain, with a stored full configuration
// whose nine service addresses are overlaid, written as one JSON object (WLogin::CombinedConfig, which
// CombineUrls hands on), against the same "{0}" replacements and one RapidJSON write of the result. Sizes:
// templates of 24, 96 and 384 characters.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Player.h"
#include "platform/login/WLogin.h"
#include "platform/sdk/Wsdk.h"

namespace {

using QV::NativeCore::RspFullCfg;
using QV::NativeCore::WLogin;
using QV::NativeCore::Wsdk;

constexpr const char* kKeys[] = {"vsn_addr",
                                 "wgate_addr",
                                 "wpay_addr",
                                 "wchat_addr",
                                 "community_srv_new_addr",
                                 "community_web_new_addr",
                                 "aics_ws_addr",
                                 "aics_http_addr",
                                 "aics_webview_addr",
                                 "survey_webview_addr",
                                 "agreement_addr",
                                 "notice_addr"};

WLogin::Templates MakeTemplates(size_t length) {
    WLogin::Templates templates;
    for (const char* key : kKeys) {
        std::string pattern = "https://" + std::string(key) + ".{0}/";
        while (pattern.size() < length) pattern += "path/";
        templates.emplace_back(key, std::move(pattern));
    }
    return templates;
}

// The full configuration as the login centre sends it: every service address set.
std::shared_ptr<RspFullCfg> MakeFullConfig() {
    auto cfg = std::make_shared<RspFullCfg>();
    cfg->wgate_addr = "10.1.2.3:7001";
    cfg->wpay_addr = "https://pay.cluster.example";
    cfg->wchat_addr = "https://chat.cluster.example";
    cfg->community_srv_new_addr = "https://community.cluster.example";
    cfg->community_web_new_addr = "https://web.cluster.example";
    cfg->aics_ws_addr = "wss://aics.cluster.example";
    cfg->aics_http_addr = "https://aics.cluster.example";
    cfg->aics_webview_addr = "https://aicsweb.cluster.example";
    cfg->survey_webview_addr = "https://survey.cluster.example";
    return cfg;
}

void Setup(size_t length) {
    WLogin::Reset();
    WLogin::SetLoginConfigDicTemp(MakeTemplates(length));
    Wsdk::SetRspFullCfg(MakeFullConfig());
    WLogin::CombineUrls("cluster.example", 1);  // sets the domain (its hand-off runs once, untimed)
}

void BM_CombineUrls_Ours(benchmark::State& state) {
    const engine::Player player;  // the combination keeps the login base address on the node "WLogin"
    Setup(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(WLogin::CombinedConfig(1));
}

// The same replacements, the overlay as plain assignments into the filled list, one writer pass.
void BM_CombineUrls_Reference(benchmark::State& state) {
    const WLogin::Templates templates = MakeTemplates(static_cast<size_t>(state.range(0)));
    const std::shared_ptr<RspFullCfg> cfg = MakeFullConfig();
    const std::string domain = "cluster.example";
    for (auto _ : state) {
        std::vector<std::pair<std::string, std::string>> filled;
        filled.reserve(templates.size());
        for (const auto& [key, pattern] : templates) {
            std::string out = pattern;
            for (size_t at = out.find("{0}"); at != std::string::npos;
                 at = out.find("{0}", at + domain.size()))
                out.replace(at, 3, domain);
            filled.emplace_back(key, std::move(out));
        }
        for (size_t i = 0; i < RspFullCfg::kServiceAddressCount; ++i)
            filled[i + 1].second = *(cfg.get()->*RspFullCfg::kServiceAddresses[i].field);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (const auto& [key, value] : filled) {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        }
        writer.Key("cluster_type");
        writer.Int(1);
        writer.EndObject();
        benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
    }
}

}  // namespace

BENCHMARK(BM_CombineUrls_Ours)->Arg(24)->Arg(96)->Arg(384);
BENCHMARK(BM_CombineUrls_Reference)->Arg(24)->Arg(96)->Arg(384);

BENCHMARK_MAIN();
