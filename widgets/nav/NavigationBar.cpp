/*
 * Drives a title bar whose tabs report clicks to the bar, which decides whether the selection may
 * move. InitLabels hands each label its parent, index and click callback, so it must run before
 * clicks can select; Awake does this on creation. OnSelect then asks the new label's veto, updates
 * both labels and plays the shared sound. The labels do the showing: ChangeStatus sets texts,
 * background, view and a settled animation pose, while PlayAnimation runs the transition from its
 * start. selectedIndex is -1 while nothing is selected.
 */
#include "widgets/nav/NavigationBar.h"

#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichText.h"
#include "widgets/layout/CanvasHideAid.h"

namespace QV::NR {

// Shared by the bars and empty until set. SetButtonListener reads a button's sound when its
// listener is set, while OnSelect reads labelSelectAudio at each selection.
NavigationBar::Action NavigationBar::onPlayBackBtnAudio;
NavigationBar::Action NavigationBar::onPlayShareBtnAudio;
NavigationBar::Action NavigationBar::onPlayLockBtnAudio;
NavigationBar::Action NavigationBar::labelSelectAudio;

namespace {

void SetObjectActive(engine::Component* c, bool active) {
    if (c != nullptr) c->GetNode()->SetActive(active);
}

// Activates the button, drops its run-time listeners, then adds the shared sound before the action.
void SetButtonListener(engine::Button* button, const NavigationBar::Action& sound,
                       NavigationBar::Action action) {
    if (button == nullptr) return;
    if (!button->GetNode()->ActiveSelf()) button->GetNode()->SetActive(true);
    // Without this, setting a listener twice would leave both actions on the button and one click
    // would run both.
    button->onClick.RemoveAllListeners();
    if (sound) button->onClick.AddListener(sound);
    if (action) button->onClick.AddListener(std::move(action));
}

}  // namespace

// NavigationLabel

NavigationBar* NavigationLabel::Bar() {
    // Looked up on demand because the bar assigns parent in InitLabels, possibly after this label
    // was created. A failed search is repeated at the next call; a found bar is kept.
    if (!navigationBar_)
        if (engine::Node* node = parent.Get()) navigationBar_ = node->GetComponent<NavigationBar>();
    return navigationBar_.Get();
}

void NavigationLabel::SetSelectChange(bool isPlayAnima) {
    // ChangeStatus comes first since it snaps the animator to a settled pose; run after
    // PlayAnimation, it would cut the transition off.
    ChangeStatus(isSelected);
    if (isPlayAnima) PlayAnimation(isSelected);
}

// Shows the given state without writing isSelected. A label without a bar is handled as if both
// animationControl flags were off.
void NavigationLabel::ChangeStatus(bool selected) {
    NavigationBar* bar = Bar();
    if (bar == nullptr || !bar->animationControlTextColor) {
        // With textSelect set, one text is shown and the other hidden; otherwise the single text
        // changes colour.
        if (engine::RichText* swap = textSelect.Get()) {
            SetObjectActive(text.Get(), !selected);
            SetObjectActive(swap, selected);
        } else if (engine::RichText* plain = text.Get()) {
            plain->SetColor(selected ? selectTextColor : defaultTextColor);
        }
    }
    if (bar == nullptr || !bar->animationControlBackground)
        if (engine::Node* bg = labelBg.Get()) bg->SetActive(selected);
    // A normalized time of 1 is the end of the clip, so the label takes its final pose without a
    // visible transition.
    if (selected)
        PlayAnim(toSelect, 1.0f, 1.0f);
    else if (!toNormal.empty())
        PlayAnim(toNormal, 1.0f, 1.0f);
    else
        PlayAnim(toSelect, 0.0f, 0.0f);  // held at its first frame
    ChangeVisibleShowView(selected);
}

// Makes the same choice of clip as ChangeStatus, but starts at time 0 so the transition is seen.
// Without toNormal there is nothing to play back, and toSelect is held at its first frame.
void NavigationLabel::PlayAnimation(bool selected) {
    if (selected)
        PlayAnim(toSelect, 0.0f, 1.0f);
    else if (!toNormal.empty())
        PlayAnim(toNormal, 0.0f, 1.0f);
    else
        PlayAnim(toSelect, 0.0f, 0.0f);
}

void NavigationLabel::PlayAnim(const std::string& clip, float normalizedTime, float speed) {
    engine::Animator* anim = animator.Get();
    // An unknown or empty clip name leaves the animator as it was, speed included.
    if (anim == nullptr || clip.empty() || anim->FindClip(clip) == nullptr) return;
    // Set on each play, because a pose held earlier leaves the speed at 0 and would freeze the
    // next clip.
    anim->speed = speed;
    anim->Play(clip, 0, normalizedTime);
}

void NavigationLabel::ChangeVisibleShowView(bool visible) {
    engine::Node* view = selectedShowView.Get();
    // The aid is looked up on each call, so a replaced selectedShowView is paired with its own
    // aid.
    CanvasHideAid::SetViewVisible(view, view != nullptr ? view->GetComponent<CanvasHideAid>() : nullptr,
                                  visible);
}

void NavigationLabel::SetText(const std::string& value) {
    if (engine::RichText* t = text.Get()) t->SetText(value);
    if (engine::RichText* t = textSelect.Get()) t->SetText(value);
}

bool NavigationLabel::Invoke(int i) const {
    // False lets the selection go on, so a label without a veto can be selected freely.
    return itemEvent ? itemEvent(i) : false;
}

void NavigationLabel::OnPointerClick(engine::PointerEventData&) {
    // Plays before the bar is told, so the click animation also runs on a tab already selected or
    // one whose veto refuses.
    if (animator) PlayAnim(clickAnim, 0.0f, 1.0f);
    if (clickCallBack) {
        const ClickCallBack callback = clickCallBack;  // may replace itself
        callback(index);
    }
}

void NavigationLabel::OnDestroy() {
    // Drops both callbacks along with whatever they captured.
    clickCallBack = nullptr;
    itemEvent = nullptr;
}

// NavigationBar

NavigationLabel* NavigationBar::Label(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= labels.size()) return nullptr;
    return labels[static_cast<size_t>(index)].Get();
}

void NavigationBar::Awake() {
    // The buttons stay hidden until a listener is set, which shows them again; after a second
    // Awake the listeners must therefore be set again, or share and lock activated directly.
    for (engine::Button* button : {backButton.Get(), shareButton.Get(), lockButton.Get()})
        SetObjectActive(button, false);
    SetTitle("");
    InitLabels();
}

void NavigationBar::InitLabels() {
    for (size_t i = 0; i < labels.size(); ++i) {
        NavigationLabel* label = labels[i].Get();
        if (label == nullptr) continue;
        label->parent = GetNode();
        label->index = static_cast<int>(i);
        label->clickCallBack = [this](int index) { OnSelect(index); };
        label->GetNode()->SetActive(true);
        // With isSelectTheFirst off, a new bar keeps selectedIndex at -1 and the first OnSelect
        // takes its short path.
        if (i == 0 && isSelectTheFirst) {
            selectedIndex = 0;
            label->isSelected = true;
            label->ChangeStatus(true);
        } else {
            label->ChangeStatus(false);
        }
    }
}

void NavigationBar::SetTitle(const std::string& value) {
    if (engine::RichText* t = title.Get()) t->SetText(value);
}

void NavigationBar::SetBackListener(Action action) {
    SetButtonListener(backButton.Get(), onPlayBackBtnAudio, std::move(action));
}
void NavigationBar::SetShareListener(Action action) {
    SetButtonListener(shareButton.Get(), onPlayShareBtnAudio, std::move(action));
}
void NavigationBar::SetLockListener(Action action) {
    SetButtonListener(lockButton.Get(), onPlayLockBtnAudio, std::move(action));
}

void NavigationBar::SetShareActive(bool active) {
    if (engine::Button* b = shareButton.Get(); b != nullptr && b->GetNode()->ActiveSelf() != active)
        b->GetNode()->SetActive(active);
}
void NavigationBar::SetLockActive(bool active) {
    if (engine::Button* b = lockButton.Get(); b != nullptr && b->GetNode()->ActiveSelf() != active)
        b->GetNode()->SetActive(active);
}

void NavigationBar::SetLabelText(int index, const std::string& value) {
    if (NavigationLabel* label = Label(index)) label->SetText(value);
}

engine::Node* NavigationBar::GetRedDotGameObject(int index) const {
    NavigationLabel* label = Label(index);
    return label != nullptr ? label->RedDot() : nullptr;
}

void NavigationBar::SetLabelClickListener(int index, NavigationLabel::ItemEventFunction fn) {
    // Replaces the earlier veto; an empty function removes it.
    if (NavigationLabel* label = Label(index)) label->itemEvent = std::move(fn);
}

void NavigationBar::SetLabelsClickListener(const NavigationLabel::ItemEventFunction& fn) {
    for (const auto& label : labels)
        if (label) label->itemEvent = fn;
}

// Moves the shown selection without veto, sound or transition. An index without a label leaves no
// tab shown as selected; after -1, the next OnSelect is handled as a first selection.
void NavigationBar::ChangeIndexWithoutLogic(int index) {
    if (index == selectedIndex) return;
    if (NavigationLabel* old = Label(selectedIndex)) old->ChangeStatus(false);
    if (NavigationLabel* next = Label(index)) next->ChangeStatus(true);
    selectedIndex = index;
}

void NavigationBar::SetVisible(int index, bool visible) {
    NavigationLabel* label = Label(index);
    if (label == nullptr) return;
    label->GetNode()->SetActive(visible);
    // The selection may have moved while the label was hidden, so its look is set again from
    // selectedIndex.
    if (visible) label->ChangeStatus(index == selectedIndex);
}

void NavigationBar::SetLabelActive(int index, bool active) {
    NavigationLabel* label = Label(index);
    if (label == nullptr) return;
    label->GetNode()->SetActive(active);
    label->isSelected = false;
    label->SetSelectChange(true);
}

void NavigationBar::OnSelect(int index) {
    if (index == selectedIndex) return;
    NavigationLabel* next = Label(index);
    // An index without a label is dropped here, before the old tab is touched.
    if (next == nullptr) return;
    // A first selection has no old tab to leave, so it skips the veto, the transition and the
    // sound.
    if (selectedIndex < 0) {
        next->isSelected = true;
        next->ChangeStatus(true);
        selectedIndex = index;
        return;
    }
    // Asked before anything changes, so a refusal leaves the old tab and selectedIndex as they
    // were. Going from 0 to 2, the veto of label 2 is asked while selectedIndex is still 0.
    if (next->Invoke(index)) return;
    if (NavigationLabel* old = Label(selectedIndex)) {
        old->isSelected = false;
        old->SetSelectChange(true);
    }
    next->isSelected = true;
    next->SetSelectChange(true);
    selectedIndex = index;
    if (labelSelectAudio) {
        // Runs a copy, as the sound's function may replace labelSelectAudio while it is running.
        const Action sound = labelSelectAudio;
        sound();
    }
}

}  // namespace QV::NR
