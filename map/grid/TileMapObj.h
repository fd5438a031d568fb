#pragma once
// Objects that stand on single cells of a hex map: any placed object (TileMapObj) and the tricks, which take
// part in the map's rules (walkability, touchability, search cost, an id).

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "map/support/SkillScriptObjectBase.h"

namespace QV::TMapEdit {

class GridInformation;

class TileMapObj : public engine::Component {
  public:
    static constexpr float YOffset = 0.3f;
    glm::ivec3 position{0};
    virtual void Init(const glm::ivec3& cell);
};

enum class TrickType : int32_t { choice = 0, general = 1 };

// One exported value: an int, a bool or a text (the trick's type name).
struct ExportValue {
    enum class Kind { Int, Bool, Text } kind = Kind::Int;
    int number = 0;
    bool flag = false;
    std::string text;
};
using ExportDictionary = std::vector<std::pair<std::string, ExportValue>>;

class TrickBase : public TileMapObj {
  public:
    TrickType trickType = TrickType::choice;
    int guid = 0;
    std::string tag;
    engine::Ref<GridInformation> gridInfo;

    int posIndex() const;

    void Init(const glm::ivec3& cell) override;
    virtual void SetPosition(int index);
    virtual void SetPosition(const glm::ivec3& cell);
    virtual void SetWalkable(bool walkable) { walkable_ = walkable; }
    virtual void SetTouchable(bool touchable) { touchable_ = touchable; }
    virtual void SetCost(int cost) { cost_ = cost; }
    virtual bool GetWalkable() const { return walkable_; }
    virtual bool GetTouchable() const { return touchable_; }
    virtual int GetGuid() const { return guid; }
    virtual int GetCost() const { return cost_; }
    virtual void BindGridInfo(GridInformation* grid);
    virtual void ChangeScale(float s);
    virtual ExportDictionary Export() const;
    virtual void SetActive(bool isShow);
    virtual bool IsActive() const;
    void SetValid() { isValid_ = true; }
    bool IsValid() const { return isValid_; }

    // What templates write of every trick: its cell, id, tag, grid and rules, by these names.
    static constexpr auto DescribedFields() {
        return std::make_tuple(
            engine::MakeField("position", &TrickBase::position), engine::MakeField("guid", &TrickBase::guid),
            engine::MakeField("tag", &TrickBase::tag), engine::MakeField("gridInfo", &TrickBase::gridInfo),
            engine::MakeField("walkable", &TrickBase::walkable_),
            engine::MakeField("cost", &TrickBase::cost_),
            engine::MakeField("touchable", &TrickBase::touchable_));
    }

  protected:
    void OnCreate() override;
    bool walkable_ = false;
    int cost_ = 100;
    bool touchable_ = false;
    bool isValid_ = false;
};

class TrickChoice : public TrickBase {
  public:
    int choiceTirckType = 0;
    ExportDictionary Export() const override;
};

constexpr auto qvDescribeFields(TrickChoice*) {
    return std::tuple_cat(
        TrickBase::DescribedFields(),
        std::make_tuple(engine::MakeField("choiceTirckType", &TrickChoice::choiceTirckType)));
}
constexpr const char* qvDescribeName(TrickChoice*) {
    return "TrickChoice";
}

// Names of general trick types to their numbers.
class GeneralTrickTypeSO : public SkillScriptObjectBase<std::string, int> {};

}  // namespace QV::TMapEdit
