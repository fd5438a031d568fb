#include "frame/app/Launcher.h"

#include <rapidjson/document.h>

#include "engine/content/Application.h"
#include "engine/content/JsonSerializer.h"
#include "frame/app/AppMain.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {

bool IsPassString(std::string_view text) {
    if (text.size() != Launcher::kEncryptPwdLength) return false;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

}  // namespace

bool Launcher::LoadSettings(std::string_view settingsJson, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    rapidjson::Document document;
    std::string parseError;
    if (!engine::json::Parse(settingsJson, document, &parseError) || !document.IsObject())
        return fail("the package settings are not a JSON object");
    const engine::json::Value* value = engine::json::Find(document, kEncryptPwdSetting);
    if (value == nullptr) return true;
    if (!value->IsString() || !IsPassString(std::string_view(value->GetString(), value->GetStringLength())))
        return fail("\"" + std::string(kEncryptPwdSetting) + "\" must be " +
                    std::to_string(kEncryptPwdLength) + " printable ASCII characters");
    EncryptPwd.assign(value->GetString(), value->GetStringLength());
    return true;
}

void Launcher::OnStart() {
    // Text is UTF-8 already: its bytes are the encoding.
    if (EncryptPwd.size() > kPasswordOffset) {
        if (const auto& store = FrameHooks::Current().setBundlePassword)
            store(EncryptPwd.substr(kPasswordOffset));
    } else {
        QVLog::Warning("[Launcher] no bundle pass string is configured; the bundle password stays as it is");
    }
    engine::Application::SetSleepTimeout(engine::Application::kNeverSleep);
    if (AppMain* root = AppMain::Instance()) root->StartGame();
}

}  // namespace QV
