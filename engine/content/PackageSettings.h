#pragma once
// The package's settings, parsed once: the facts of package.json and its free "settings" object as a tree,
// with typed reads for the libraries' settings classes. Every refusal is worded alike, names the key from
// the free settings down ("systemInfo.processorCount") and never holds the value: values include secrets.
// Immutable once made; copies share the tree. Any thread.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace detail {
struct SettingsTree;
}

// One JSON object of settings. A read of a missing key leaves `out` as it is and succeeds; a value of the
// wrong kind, out of range or breaking the text rule is refused: false, `error` set to
// `Setting "KEY" must be WHAT.`, `out` unchanged.
class SettingsObject {
  public:
    // What a text must be besides a text, for the refusal ("8 ASCII digits") and the check.
    struct TextRule {
        std::string_view what;
        bool (*valid)(std::string_view text);
    };

    // An empty object.
    SettingsObject();

    bool Has(std::string_view key) const;
    bool ReadString(std::string_view key, std::string& out, std::string* error) const;
    bool ReadString(std::string_view key, std::string& out, const TextRule& rule, std::string* error) const;
    // A JSON integer (not 3.0) from min to max.
    bool ReadInt(std::string_view key, int& out, int min, int max, std::string* error) const;
    bool ReadInt(std::string_view key, int& out, std::string* error) const {
        return ReadInt(key, out, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), error);
    }
    bool ReadBool(std::string_view key, bool& out, std::string* error) const;
    // Any finite JSON number.
    bool ReadNumber(std::string_view key, double& out, std::string* error) const;
    bool ReadStringList(std::string_view key, std::vector<std::string>& out, std::string* error) const;
    // A nested object, whose reads name their keys under this one.
    bool ReadObject(std::string_view key, SettingsObject& out, std::string* error) const;

    // The object as compact JSON text. Holds every value: never log it.
    std::string Json() const;

  protected:
    SettingsObject(std::shared_ptr<const detail::SettingsTree> tree, const void* node, std::string prefix);

    std::shared_ptr<const detail::SettingsTree> tree_;
    const void* node_ = nullptr;  // a JSON object inside tree_ (a rapidjson value)
    std::string prefix_;          // "" at the top, else the keys down to this object and a "."
};

// package.json's facts and, as the settings object, its free "settings". Package::Open makes it.
class PackageSettings : public SettingsObject {
  public:
    std::string identifier;
    std::string version;
    std::string firstScene;
    int targetFrameRate = -1;  // -1: the platform's default rate

    PackageSettings() = default;

    // Settings whose free object is the JSON text given (tests; a package file's "settings"). Empty when
    // the text is no JSON object: error says so, without the text.
    static std::optional<PackageSettings> FromJson(std::string_view settingsJson, std::string* error);

    // Reads a JSON object over the free settings: its keys replace theirs, objects are merged key by key.
    // False, nothing changed, when the text is no JSON object (error says so, without the text).
    bool Overlay(std::string_view settingsJson, std::string* error);

  private:
    friend class Package;
    // The free settings from a parsed value (package.json's "settings"); node is a rapidjson object.
    void SetTree(std::shared_ptr<const detail::SettingsTree> tree);
};

}  // namespace engine
