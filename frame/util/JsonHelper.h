#pragma once
// The default JSON helper: the dictionary parser reads every text (iteratively, depth-limited); the map from
// string to any object takes its tree, every other type is filled by the reflection mapper. Without state.

#include "frame/util/QVUtilityJson.h"

namespace QVFramework {

class JsonHelper : public QVUtility::Json::IJsonHelper {
  public:
    std::string ToJson(const JsonSource& obj) override;
    // Text "null" gives an empty dictionary; a root of another shape is an InvalidCastException.
    void ToObject(std::string_view json, const JsonTarget& target) override;
    void ToObjectBeta(std::string_view json, const JsonTarget& target) override;
    void ToObject(std::unique_ptr<std::istream> stream, const JsonTarget& target) override;

  private:
    static void Read(std::string_view json, const JsonTarget& target, JsonKeyMode mode);
};

}  // namespace QVFramework
