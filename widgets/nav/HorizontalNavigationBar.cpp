/*
 * Runs a row of tabs where a click travels from the label's onClick to the bar's LableOnClick,
 * which moves the selection and then runs the tab's script action. InitLabels has to run first, as
 * it gives the labels their indices and click callbacks; the bar does this on creation.
 * curSelectIndex names the selected tab, and the calls that take an index ignore labels that do
 * not exist.
 */
#include "widgets/nav/HorizontalNavigationBar.h"

#include <utility>

#include "assets/resource/ResourceManager.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"
#include "frame/facade/QVFacade.h"
#include "widgets/layout/CanvasHideAid.h"

namespace QV::NR {

void HorizontalNavigationLable::OnCreate() {
    if (engine::Node* view = selectedShowView.Get()) hideAid = view->GetComponent<CanvasHideAid>();
}

void HorizontalNavigationLable::ChangeStatus(bool select) {
    if (isSelected == select) return;
    // The two backgrounds are opposites, so one is shown while the other is hidden; either may be
    // unset.
    if (engine::Node* bg = selectBg.Get()) bg->SetActive(select);
    if (engine::Node* bg = normalBg.Get()) bg->SetActive(!select);
    ChangeVisibleShowView(select);
    isSelected = select;
}

void HorizontalNavigationLable::ChangeVisibleShowView(bool visible) {
    CanvasHideAid::SetViewVisible(selectedShowView.Get(), hideAid.Get(), visible);
}

void HorizontalNavigationLable::OnPointerClick(engine::PointerEventData&) {
    if (!onClick) return;
    const ClickAction action = onClick;  // may replace itself
    action(Index);
}

HorizontalNavigationLable* HorizontalNavigationBar::Label(int index) const {
    // The negative test comes before the cast, since -1 as size_t would become a huge number. An
    // empty reference in the list also gives null, so callers need one check.
    if (index < 0 || static_cast<size_t>(index) >= labels.size()) return nullptr;
    return labels[static_cast<size_t>(index)].Get();
}

void HorizontalNavigationBar::InitLabels() {
    for (size_t i = 0; i < labels.size(); ++i) {
        HorizontalNavigationLable* label = labels[i].Get();
        if (label == nullptr) continue;
        label->Index = static_cast<int>(i);
        label->onClick = [this](int index) { LableOnClick(index); };
        // With three labels and a default of 1, label 1 is asked to show as selected and labels 0
        // and 2 as normal.
        label->ChangeStatus(static_cast<int>(i) == defaultSelectIndex);
    }
    // Stored directly, because the loop has already given the labels their states.
    curSelectIndex = defaultSelectIndex;
}

// An index without a label clears the selection: Select(-1) unselects the old tab, finds no next
// one and stores -1.
void HorizontalNavigationBar::Select(int index) {
    if (index == curSelectIndex) return;
    if (HorizontalNavigationLable* old = Label(curSelectIndex)) old->ChangeStatus(false);
    if (HorizontalNavigationLable* next = Label(index)) next->ChangeStatus(true);
    curSelectIndex = index;
}

void HorizontalNavigationBar::LableOnClick(int index) {
    // Select returns early for the tab already selected, but the script action below still runs,
    // so a repeated click is reported again.
    Select(index);
    HorizontalNavigationLable* label = Label(index);
    if (label == nullptr || !label->luaFunction) return;
    // Runs a copy, as the action may set a new luaFunction on this label while it is running.
    const HorizontalNavigationLable::Action action = label->luaFunction;
    action();
}

void HorizontalNavigationBar::AddLableClickAction(int index, HorizontalNavigationLable::Action action) {
    if (HorizontalNavigationLable* label = Label(index)) label->luaFunction = std::move(action);
}

void HorizontalNavigationBar::AddLabelsClickAction(const HorizontalNavigationLable::Action& action) {
    for (const auto& label : labels)
        if (label) label->luaFunction = action;
}

void HorizontalNavigationBar::SetLableText(int index, const std::string& value) {
    HorizontalNavigationLable* label = Label(index);
    if (label == nullptr) return;
    // Setting a text also shows the tab, even when the label has no Text to write to.
    label->GetNode()->SetActive(true);
    if (engine::RichText* text = label->Text.Get()) text->SetText(value);
}

void HorizontalNavigationBar::SetLableIcon(int index, int display) {
    HorizontalNavigationLable* label = Label(index);
    ResourceManager* resources = QVFacade::ResMgr();
    if (label == nullptr || resources == nullptr) return;
    engine::Ref<HorizontalNavigationLable> target(label);  // the label may be gone when the load completes
    resources->LoadAsync(display, engine::EngineTypes::Sprite(),
                         [target](const std::string&, engine::Object* asset) {
                             // The cast gives null for a null asset or another type, so such a
                             // result leaves the old icon in place.
                             auto* sprite = dynamic_cast<engine::Sprite*>(asset);
                             HorizontalNavigationLable* owner = target.Get();
                             if (sprite == nullptr || owner == nullptr) return;
                             engine::Image* image = owner->icon.Get();
                             if (image == nullptr) return;
                             // The icon is shown only once a sprite has arrived, so a load that
                             // brings none does not reveal it.
                             image->GetNode()->SetActive(true);
                             image->SetSprite(sprite);
                         });
}

engine::Image* HorizontalNavigationBar::GetLableIcon(int index) const {
    HorizontalNavigationLable* label = Label(index);
    return label != nullptr ? label->icon.Get() : nullptr;
}

void HorizontalNavigationBar::SetLabelActive(int index, bool active) {
    if (HorizontalNavigationLable* label = Label(index)) label->GetNode()->SetActive(active);
}

}  // namespace QV::NR
