#include "platform/pay/PayService.h"

#include <charconv>
#include <stdexcept>

#include "frame/log/QVLog.h"
#include "platform/sdk/WsdkConfig.h"

namespace QV::NativeCore {

namespace {

int64_t ParseId(const std::string& text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

void PayService::SetPayServerUrl(const std::optional<std::string>& url) {
    if (!url || url->empty()) throw std::invalid_argument("Invalid pay server url");
    payServerUrl_ = *url;
    if (payServerUrl_.back() == '/') payServerUrl_.pop_back();
}

void PayService::QueryProductDetails() {
    nativeStarted_ = true;  // no store is installed yet, so no query waits
}

void PayService::InitializePlayer(const std::string& /*serverId*/, int64_t /*accountId*/,
                                  int64_t /*roleId*/) {
    QV::QVLog::Log("WPay did not active,ignore setup Wpay player info");
}

void PayService::Reset() {
    payServerUrl_.clear();
    nativeStarted_ = false;
}

void WPay::WPayPlayerInit(const RoleInfo& roleInfo) {
    if (roleInfo.sid.empty()) throw std::invalid_argument("ServerId can't is empty.");
    PayService::Instance().InitializePlayer(roleInfo.sid, ParseId(roleInfo.accountId),
                                            ParseId(roleInfo.userId));
}

std::string WPay::GetPayPlatformName(PayPlatform platform) {
    switch (platform) {
        case PayPlatform::Fake:
            return "fake";
        case PayPlatform::GoogleStore:
            return "google_play";
        case PayPlatform::AppleStore:
            return "ios";
        case PayPlatform::Domestic:
            return "";
        case PayPlatform::WindowsStore:
            return "windows";
        case PayPlatform::WeChatMini:
            return "wechat_game";
        case PayPlatform::MiniProgram:
            return "mini_program";
    }
    throw std::logic_error("Invalid Platform type.");
}

std::string WPay::GetPayNameWithPlatform(ProductType type) {
    return type == ProductType::Subscription ? PayType_Subs : PayType_InApp;
}

std::string WPay::GetPayNameWithPlatform(const Product& product) {
    return GetPayNameWithPlatform(product.Definition.Type);
}

}  // namespace QV::NativeCore
