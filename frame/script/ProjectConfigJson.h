#pragma once
// The development configuration "ProjectConfig.json": {"ProjectPath": "<the development project folder>"}.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace QV {

class ProjectConfigJson {
  public:
    static constexpr std::string_view kFileName = "ProjectConfig.json";

    const std::string& ProjectPath() const { return projectPath_; }
    void SetProjectPath(std::string path) { projectPath_ = std::move(path); }

    // Empty (error set) for malformed JSON or a "ProjectPath" that is not a text; a missing key reads "".
    static std::optional<ProjectConfigJson> FromJson(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;

  private:
    std::string projectPath_;
};

}  // namespace QV
