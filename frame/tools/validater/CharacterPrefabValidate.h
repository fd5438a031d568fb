/*
 * Holds plain display state, names, path tables and current indices for characters, scenes and
 * effects, with no methods of its own.
 */
#pragma once
// Editor-set data of the validator scene; the client gives it no behaviour.

#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"

namespace QV::Validater {

class CharacterPrefabValidate : public engine::Component {
  public:
    bool isShow = false;
    // The three default names are placeholder texts meaning character, scene and effect preset
    // name, so an unset field is not an empty string.
    std::string characterName = "角色预设名";
    std::string sceneName = "场景预设名";
    std::string effectName = "特效预设名";
    engine::Ref<engine::Node> curCharacter;
    engine::Ref<engine::Node> curEffect;
    std::map<std::string, std::string> characterPath;
    std::map<std::string, std::string> scenePath;
    std::map<std::string, std::string> effectPath;
    std::map<std::string, std::vector<std::string>> resManifest;
    int curCharacterIdx = 0;
    int curSceneIdx = 0;
    int curEffectIdx = 0;
};

}  // namespace QV::Validater
