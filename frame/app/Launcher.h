#pragma once
// The component of the first scene that starts the client: the bundle password, the screen kept awake, and
// the application root's StartGame.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV {

class Launcher : public engine::Component {
  public:
    // The pass string the asset-bundle password is derived from: 40 printable ASCII characters, a setting of
    // the package (kEncryptPwdSetting), never built in. A secret: never logged.
    static inline std::string EncryptPwd;
    static constexpr std::string_view kEncryptPwdSetting = "launcher.encryptPwd";
    static constexpr std::size_t kEncryptPwdLength = 40;
    // The password skips this many leading bytes of the pass string.
    static constexpr std::size_t kPasswordOffset = 5;

    // Reads the pass string from the package settings object (JSON text). A missing key leaves EncryptPwd
    // as it is; malformed JSON or a value that is not 40 printable ASCII characters is refused: false,
    // `error` naming the setting only, EncryptPwd unchanged.
    static bool LoadSettings(std::string_view settingsJson, std::string* error = nullptr);

    // Stores the password (the pass string's UTF-8 bytes from kPasswordOffset on) through the bundle-password
    // hook, keeps the screen awake and calls StartGame on the application root. Without a pass string the
    // password is left as it is (warned).
    void OnStart() override;
};

QV_DESCRIBE_EMPTY(Launcher)

}  // namespace QV
