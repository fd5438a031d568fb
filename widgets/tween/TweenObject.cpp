/*
 * Plays one group of tween items at a time on its node and remembers the last index played. Stop,
 * Pause and UnPause act through the tween engine on the node as target, not on single items, so
 * they reach the tweens of all groups there. OnCreate binds the items to the node before anything
 * plays, because items without a transform do nothing; the enable and disable handlers then
 * resume, restart or pause according to the flags.
 */
#include "widgets/tween/TweenObject.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "assets/preload/SkillEditorHook.h"
#include "engine/anim/Tween.h"
#include "engine/core/Node.h"

namespace QV::NR {

namespace {
[[noreturn]] void OutOfRange(const char* operation, int index) {
    throw std::out_of_range(std::string(operation) + ": index " + std::to_string(index) + " is out of range");
}
}  // namespace

void TweenObject::Play(bool reverse) {
    if (PlayGroupIndex < static_cast<int>(TweenGroups.size())) PlayGroup(PlayGroupIndex, {}, reverse);
}

void TweenObject::PlayGroup(int groupIndex, std::function<void()> callback, bool reverse) {
    if (groupIndex < 0) OutOfRange("PlayGroup", groupIndex);
    if (groupIndex >= static_cast<int>(TweenGroups.size())) return;
    // A forward play first clears the node's tweens and puts the group at its start values. A
    // reverse play skips this and so begins from where the object is now.
    if (!reverse) Stop(groupIndex);
    // The local shared pointer keeps the group alive during Play even if the list changes.
    std::shared_ptr<TweenGroup> group = TweenGroups[static_cast<size_t>(groupIndex)];
    if (group) group->Play(std::move(callback), IsUnscaledUpdate, reverse);
    currentPlayIndex = groupIndex;
}

void TweenObject::PlayGroupByCustomDuration(int groupIndex, std::function<void()> callback, bool reverse,
                                            float duration) {
    if (!InRange(groupIndex)) OutOfRange("PlayGroupByCustomDuration", groupIndex);
    // Set before the play because an item reads it while building its tween. Position items use
    // it; the other kinds keep their Duration.
    if (const auto& group = TweenGroups[static_cast<size_t>(groupIndex)]) group->SetCustomDurationy(duration);
    PlayGroup(groupIndex, std::move(callback), reverse);
}

void TweenObject::Stop(int resetIndex) {
    if (!InRange(resetIndex)) OutOfRange("Stop", resetIndex);
    // The kill comes before the reset, so no running tween can overwrite the restored start
    // values.
    if (engine::TweenEngine* tweens = engine::TweenEngine::Current()) tweens->Kill(GetNode());
    if (const auto& group = TweenGroups[static_cast<size_t>(resetIndex)]) group->Reset();
    isPause_ = false;
}

void TweenObject::Pause() {
    if (isPause_) return;
    if (engine::TweenEngine* tweens = engine::TweenEngine::Current()) tweens->Pause(GetNode());
    isPause_ = true;
}

void TweenObject::UnPause() {
    if (!isPause_) return;
    if (engine::TweenEngine* tweens = engine::TweenEngine::Current()) tweens->Play(GetNode());
    isPause_ = false;
}

void TweenObject::AddGroup() {
    TweenGroups.push_back(std::make_shared<TweenGroup>());
}

void TweenObject::RemoveGroup(int index) {
    if (!InRange(index)) return;
    // Later groups move down by one: after removing index 0 of three, the old group 2 is found at
    // index 1.
    TweenGroups.erase(TweenGroups.begin() + index);
}

std::shared_ptr<TweenGroup> TweenObject::GetGroup(int index) const {
    return InRange(index) ? TweenGroups[static_cast<size_t>(index)] : nullptr;
}

float TweenObject::GetGroupDuration(int index) const {
    std::shared_ptr<TweenGroup> group = GetGroup(index);
    return group ? group->GetDuration() : 0.0f;
}

void TweenObject::ResetTransform() {
    for (const auto& group : TweenGroups) {
        if (!group) continue;
        // The transform is not among the items' described fields, so it has to be assigned here.
        group->SetTransform(GetNode());
        group->RestCustomDurationy();
    }
}

void TweenObject::OnCreate() {
    ResetTransform();
    if (PlayOnAwake) {
        Play(false);
        // Tells OnEnable that the group has already been started, so it does not start it a second
        // time.
        hasPlayedOnAwake = true;
    }
}

void TweenObject::OnEnable() {
    // A paused object resumes where it was unless PlayFromBeginWhenEnable is set; restarting also
    // needs PlayWhenEnable.
    if (isPause_ && !PlayFromBeginWhenEnable)
        UnPause();
    else if (PlayWhenEnable && !hasPlayedOnAwake)
        PlayGroup(currentPlayIndex, {}, false);
}

void TweenObject::OnDisable() {
    if (SkillEditorHook::CheckSkillEditorMain()) {
        hasPlayedOnAwake = false;
        Pause();
    }
    // After the branch above this second Pause does nothing, since isPause_ is already set.
    if (!DontPauseWhenDisable) Pause();
}

void TweenObject::OnDestroy() {
    // Scripts can still hold handles to groups, so clearing the list alone might leave their
    // tweens running.
    for (const auto& group : TweenGroups)
        if (group) group->Destroy();
    TweenGroups.clear();
}

}  // namespace QV::NR
