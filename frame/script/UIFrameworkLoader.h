#pragma once
// The framework script loaders: scripts from files or from text assets of the addressable asset system,
// under their own loader base. Nothing installs them in the game. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/LuaEnv.h"
#include "engine/addressables/OperationHandle.h"

namespace QV::UIFramework {

class LoaderBase {
  public:
    static constexpr std::string_view DefaultSystem = "Common/System";
    static constexpr std::string_view PDSystem = "Shared/Common/System";
    static constexpr std::string_view DefaultSuffix = ".lua.txt";

    virtual ~LoaderBase() = default;
    LoaderBase(const LoaderBase&) = delete;
    LoaderBase& operator=(const LoaderBase&) = delete;

    // The module's bytes without a leading byte-order mark, or nothing. May replace name (the chunk name).
    virtual std::optional<std::string> Load(std::string& name) = 0;
    virtual void Dispose(bool disposing) = 0;
    virtual std::string GetFullname(const std::string& className) const = 0;
    void Dispose() { Dispose(true); }

    const std::string& Prefix() const { return prefix; }
    const std::string& Suffix() const { return suffix; }

    // True for at least 3 bytes starting EF BB BF.
    static bool HasBOMFlag(std::string_view data);

    // The loader as require calls it; the callable shares the loader.
    static binding::ModuleLoader ToModuleLoader(std::shared_ptr<LoaderBase> loader);

  protected:
    // Normalised as script search locations are: "/" separators and a trailing "/".
    LoaderBase(std::string_view prefix, std::string_view suffix);
    static std::string WithoutBOM(std::string data);

    std::string prefix;
    std::string suffix;
};

// Files prefix + name + suffix, the name taken as it is.
class UIFrameworkLoader : public LoaderBase {
  public:
    explicit UIFrameworkLoader(std::string_view prefix, std::string_view suffix = DefaultSuffix)
        : LoaderBase(prefix, suffix) {}
    // A found file renames the chunk to its path; a missing one answers nothing, silently.
    std::optional<std::string> Load(std::string& name) override;
    void Dispose(bool) override {}
    using LoaderBase::Dispose;
    std::string GetFullname(const std::string& className) const override {
        return prefix + className + suffix;
    }
};

// Text assets at prefix + the name with "." turned into "/" + suffix. The first handle is held, so its
// bundle stays loaded, until disposal; later ones are released once read.
class UIFrameworkAssetLoader : public LoaderBase {
  public:
    explicit UIFrameworkAssetLoader(std::string_view prefix, std::string_view suffix = DefaultSuffix)
        : LoaderBase(prefix, suffix) {}
    ~UIFrameworkAssetLoader() override;
    // "emmy_core" (the debugger's module) answers nothing at once; a miss is logged.
    std::optional<std::string> Load(std::string& name) override;
    void Dispose(bool disposing) override;
    using LoaderBase::Dispose;
    std::string GetFullname(const std::string& className) const override;

    bool HandleHolden() const { return handleHolden; }

  private:
    engine::OperationHandle bundleReference;
    bool handleHolden = false;
};

}  // namespace QV::UIFramework
