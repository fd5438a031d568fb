#pragma once
// The component of the first scene that starts the client: the bundle password, the screen kept awake, and
// the application root's StartGame.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {
class PackageSettings;
}

namespace QV {

// The launcher's settings, from the package settings; tests set their own. Any thread.
struct LauncherSettings {
    // The pass string the asset-bundle password is derived from: 40 printable ASCII characters, never built
    // in. A secret: never logged.
    static constexpr std::string_view kEncryptPwdSetting = "launcher.encryptPwd";
    static constexpr std::size_t kEncryptPwdLength = 40;

    std::string encryptPwd;  // empty until loaded

    // A missing key leaves the value as it is; a value that is not 40 printable ASCII characters is refused:
    // false, `error` naming the key only, nothing changed.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static LauncherSettings Current();
    static void Set(LauncherSettings settings);
    static void Clear();
};

class Launcher : public engine::Component {
  public:
    // The pass string (LauncherSettings' encryptPwd). A secret: never logged.
    static std::string EncryptPwd() { return LauncherSettings::Current().encryptPwd; }
    // The password skips this many leading bytes of the pass string.
    static constexpr std::size_t kPasswordOffset = 5;

    // Stores the password (the pass string's UTF-8 bytes from kPasswordOffset on) through the bundle-password
    // hook, keeps the screen awake and calls StartGame on the application root. Without a pass string the
    // password is left as it is (warned).
    void OnStart() override;
};

QV_DESCRIBE_EMPTY(Launcher)

}  // namespace QV
