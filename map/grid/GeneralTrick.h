#pragma once
// QV.TMapEdit.GeneralTrick: a trick that shows one of its meshes with the material of the same index, plays
// its animator's states, and shows one of its listed objects at a time. Main thread only.

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "map/grid/TileMapObj.h"

namespace engine {
class Animator;
}  // namespace engine

namespace QV::TMapEdit {

// Extension records: stored for the scripts, which give them their meaning.
struct GeneraTickatExtendAttributes {
    int attrType = 0;
    int paramType = 0;
    std::string param;
};
QV_DESCRIBE(GeneraTickatExtendAttributes, attrType, paramType, param)

struct GeneraTickatExtendList {
    int attrType = 0;
    std::vector<engine::Ref<engine::Node>> param;
};
QV_DESCRIBE(GeneraTickatExtendList, attrType, param)

class GeneralTrick : public TrickBase {
  public:
    GeneralTrick() { trickType = TrickType::general; }

    std::vector<engine::Ref<engine::Mesh>> meshes;
    bool isDefaultDisplay = true;
    bool isDefaultActive = true;
    std::vector<GeneraTickatExtendAttributes> ExtendAttributes;
    std::vector<GeneraTickatExtendList> ExtendList;
    std::vector<engine::Ref<engine::Material>> materials;
    std::vector<engine::Ref<engine::Node>> activeGameObjects;
    int generalTrickType = 0;

    // Puts meshes[index] into the node's mesh filter and materials[index] onto its renderer; an index
    // outside either list logs which and changes nothing.
    void SetMash(int index);
    int GetMashCount() const { return static_cast<int>(meshes.size()); }
    // Plays the state on layer 0 from normalizedTime; nothing (logged) without an animator.
    void PlayAnimation(const std::string& name, float normalizedTime);
    // The node's animator, found once and kept; null (logged) when there is none.
    engine::Animator* GetAnimator();
    const std::vector<engine::Ref<engine::Node>>& GetActiveGameObjects() const { return activeGameObjects; }
    // Activates entry index and deactivates every other entry (all of them for an index outside the list).
    void DisplayChildByIndex(int index);
    bool GetDefaultActive() const { return isDefaultActive; }
    bool GetDefaultDisplay() const { return isDefaultDisplay; }
    const std::vector<GeneraTickatExtendAttributes>& GetExtendAttributes() const { return ExtendAttributes; }
    const std::vector<GeneraTickatExtendList>& GetGeneraTickatExtendList() const { return ExtendList; }
    ExportDictionary Export() const override;
    // General tricks have no flow to export: always none.
    const ExportDictionary* ExportFlow() const { return nullptr; }

  private:
    engine::Ref<engine::Animator> animator_;
};

constexpr auto qvDescribeFields(GeneralTrick*) {
    using G = GeneralTrick;
    return std::tuple_cat(TrickBase::DescribedFields(),
                          std::make_tuple(engine::MakeField("meshes", &G::meshes),
                                          engine::MakeField("isDefaultDisplay", &G::isDefaultDisplay),
                                          engine::MakeField("isDefaultActive", &G::isDefaultActive),
                                          engine::MakeField("ExtendAttributes", &G::ExtendAttributes),
                                          engine::MakeField("ExtendList", &G::ExtendList),
                                          engine::MakeField("materials", &G::materials),
                                          engine::MakeField("activeGameObjects", &G::activeGameObjects),
                                          engine::MakeField("generalTrickType", &G::generalTrickType)));
}
constexpr const char* qvDescribeName(GeneralTrick*) {
    return "GeneralTrick";
}

}  // namespace QV::TMapEdit
