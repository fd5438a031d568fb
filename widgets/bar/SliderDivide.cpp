/*
 * Splits a slider at a list of boundary fractions, puts a divider on each one and bends incoming
 * values around the dividers' width. Init measures the slider and the divider, SetSize builds the
 * boundaries, and LoadItems creates, reuses or removes dividers to match; SetValue relies on both
 * the measurements and the boundaries. SetWidth repeats that sequence after a resize. In
 * itemPercents, entry 0 is the start, entries 1 to size belong to the dividers, and the last is
 * the closing 1.
 */
#include "widgets/bar/SliderDivide.h"

#include <string>
#include <utility>

#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

namespace {
// A value this close above a boundary sits on it.
constexpr float kOnBoundary = 0.000001f;
}  // namespace

void SliderDivide::Init() {
    engine::Slider* s = slider.Get();
    const engine::RectTransform* rect = s != nullptr ? engine::RectTransform::Of(s->GetNode()) : nullptr;
    sliderWidth = rect != nullptr ? rect->GetRect().width : 0.0f;
    // The left edge relative to the pivot: width 200 with pivot 0.5 starts at -100, so a boundary
    // of 0.25 lies at x = -50.
    sliderStart = {-sliderWidth * (rect != nullptr ? rect->Pivot().x : 0.5f), 0.0f, 0.0f};
    const engine::RectTransform* divider = engine::RectTransform::Of(prefab.Get());
    prefabWidth = divider != nullptr ? divider->GetRect().width * divider->LocalScale().x : 0.0f;
    prefabValue = sliderWidth > 0.0f ? prefabWidth / sliderWidth : 0.0f;
}

void SliderDivide::SetSize(int newSize, const std::optional<std::vector<float>>& percent) {
    size = newSize < 0 ? 0 : newSize;
    itemPercents.clear();
    itemPercents.push_back(0.0f);
    bool given = percent.has_value() && !percent->empty();
    // More ends than segments are accepted, and the surplus is ignored.
    if (given && static_cast<int>(percent->size()) < size) {
        QVLog::Error("SliderDivide.SetSize: " + std::to_string(percent->size()) + " boundaries for " +
                     std::to_string(size) + " segments; cutting equal segments");
        given = false;
    }
    // Equal cuts for a size of 4 give 0, 0.25, 0.5, 0.75, 1 and then the closing 1, so the list
    // holds size + 2 entries.
    for (int i = 1; i <= size; ++i)
        itemPercents.push_back(given ? (*percent)[static_cast<size_t>(i - 1)]
                                     : static_cast<float>(i) / static_cast<float>(size));
    itemPercents.push_back(1.0f);
    LoadItems();
}

void SliderDivide::Place(engine::Node* divider, int boundary) {
    divider->GetTransform().SetLocalPosition(
        {sliderStart.x + sliderWidth * itemPercents[static_cast<size_t>(boundary)], sliderStart.y + offsetY,
         sliderStart.z});
    if (bindItemFunction) bindItemFunction(divider, boundary);
}

void SliderDivide::LoadItems() {
    engine::Slider* s = slider.Get();
    engine::Node* parent = s != nullptr ? s->GetNode() : GetNode();
    for (int k = 1; k <= size; ++k) {
        const size_t index = static_cast<size_t>(k - 1);
        // A slot whose divider is gone is filled again in place, which keeps item k - 1 at
        // boundary k.
        engine::Node* divider = index < items.size() ? items[index].Get() : nullptr;
        if (divider == nullptr) {
            engine::Node* original = prefab.Get();
            if (original == nullptr) return;
            divider = engine::Instantiate(*original, parent);
            if (index < items.size())
                items[index] = divider;
            else
                items.emplace_back(divider);
        }
        Place(divider, k);
    }
    while (static_cast<int>(items.size()) > size) {
        if (engine::Node* surplus = items.back().Get()) engine::Destroy(surplus);
        items.pop_back();
    }
}

void SliderDivide::SetValue(float value) {
    engine::Slider* s = slider.Get();
    if (s == nullptr) return;
    if (value <= 0.0f) return s->SetValue(0.0f);
    if (value >= 1.0f) return s->SetValue(1.0f);
    if (itemPercents.size() < 2) return;  // cleared: boundaries come with SetSize
    const std::vector<float>& p = itemPercents;
    // The segment the value lies in; past the last divider, the part up to the closing 1.
    int i = size;
    for (int k = 0; k < size; ++k) {
        if (value < p[static_cast<size_t>(k + 1)]) {
            i = k;
            break;
        }
    }
    const float start = p[static_cast<size_t>(i)];
    const float end = p[static_cast<size_t>(i + 1)];
    // On a boundary, or in a segment without length, the value passes through unchanged; the
    // second test also prevents a division by zero below.
    if (value - start <= kOnBoundary || end <= start) return s->SetValue(value);
    const float w = prefabValue;
    float room = end - start - w;
    if (i == 0) room += w / 2.0f;  // the first segment has no divider at its start
    // Squeezes the segment into the room left beside its dividers. With boundaries 0.25 and 0.5
    // and a divider of 0.04, room is 0.21: the value 0.3 becomes 0.84 * 0.05 + 0.25 = 0.292, and
    // the half divider added next makes it 0.312.
    float mapped = room / (end - start) * (value - start) + start;
    if (i > 0) mapped += w / 2.0f;  // the fill starts after the divider at its start
    s->SetValue(mapped);
}

void SliderDivide::Clear() {
    size = 0;
    itemPercents.clear();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (engine::Node* divider = it->Get()) engine::Destroy(divider);
    items.clear();
}

void SliderDivide::SetWidth(float width, std::function<void()> callBack,
                            const std::optional<std::vector<float>>& percents) {
    // Clear sets size to 0, so the count is saved first.
    const int kept = size;
    Clear();
    if (engine::Slider* s = slider.Get()) {
        if (engine::RectTransform* rect = engine::RectTransform::Of(s->GetNode()))
            rect->SetSizeDelta({width, rect->SizeDelta().y});
    }
    // Measured after the resize and before SetSize, because Place works from the new width and
    // start.
    Init();
    SetSize(kept, percents);
    if (callBack) callBack();
}

}  // namespace QV::NR
