#pragma once
// The tween component: groups of items configured in the object template, played, stopped and paused by
// scripts and by the object's own moments.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "widgets/tween/TweenGroup.h"

namespace QV::NR {

class TweenObject : public engine::Component {
  public:
    std::vector<std::shared_ptr<TweenGroup>> TweenGroups;
    int PlayGroupIndex = 0;
    bool PlayOnAwake = false;
    bool PlayWhenEnable = false;
    bool IsUnscaledUpdate = false;
    bool PlayFromBeginWhenEnable = false;
    bool DontPauseWhenDisable = true;
    int currentPlayIndex = 0;
    bool hasPlayedOnAwake = false;

    bool IsPause() const { return isPause_; }

    void Play(bool reverse = false);
    // Throws std::out_of_range for a negative index; an index past the list does nothing.
    void PlayGroup(int groupIndex, std::function<void()> callback = {}, bool reverse = false);
    // Throws std::out_of_range for any index outside the list.
    void PlayGroupByCustomDuration(int groupIndex, std::function<void()> callback, bool reverse,
                                   float duration);
    void Stop(int resetIndex);  // throws std::out_of_range outside the list
    void Stop() { Stop(currentPlayIndex); }
    void Pause();
    void UnPause();
    void AddGroup();
    void RemoveGroup(int index);
    std::shared_ptr<TweenGroup> GetGroup(int index) const;
    float GetGroupDuration(int index) const;
    void ResetTransform();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(TweenGroups.size()); }
    bool isPause_ = false;
};
QV_DESCRIBE(TweenObject, TweenGroups, PlayGroupIndex, PlayOnAwake, PlayWhenEnable, IsUnscaledUpdate,
            PlayFromBeginWhenEnable, DontPauseWhenDisable)

}  // namespace QV::NR
