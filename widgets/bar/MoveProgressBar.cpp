/*
 * Keeps a value between two limits and draws it as a fraction of that range. SetValue either
 * applies it at once through Set or, with a positive m_LerpTime, goes through Lerp, whose routine
 * adds m_Step once a frame. Both paths redraw through UpdateVisuals, which picks the mask
 * material, the fill amount or the sliding rectangle by flags that Init reads from the fill. Lerp
 * stops the earlier routine before starting its own, so two easings do not add up.
 */
#include "widgets/bar/MoveProgressBar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "frame/log/QVLog.h"

namespace QV::NR {

MoveProgressBar::MoveProgressBar() = default;
MoveProgressBar::~MoveProgressBar() = default;

float MoveProgressBar::RoundHalfEven(float v) {
    const float down = std::floor(v);
    const float fraction = v - down;
    if (fraction < 0.5f) return down;
    if (fraction > 0.5f) return down + 1.0f;
    // Exactly halfway: -2.5 has the floor -3, fmod gives -1, so the result is -2.
    return std::fmod(down, 2.0f) == 0.0f ? down : down + 1.0f;
}

float MoveProgressBar::ClampValue(float input) const {
    // Ordering the limits keeps std::clamp defined when the minimum is above the maximum.
    float v = std::clamp(input, std::min(m_MinValue, m_MaxValue), std::max(m_MinValue, m_MaxValue));
    if (m_WholeNumbers) v = RoundHalfEven(v);
    return v;
}

void MoveProgressBar::SetMinValue(float v) {
    m_MinValue = v;
    Set(m_Value);
    UpdateVisuals();
}

void MoveProgressBar::SetMaxValue(float v) {
    m_MaxValue = v;
    Set(m_Value);
    // Set returns early when the value itself is unchanged, yet the new limit has moved its
    // fraction: 5 in 0 to 10 is 0.5, and 0.25 once the maximum is 20. Hence the separate redraw.
    UpdateVisuals();
}

void MoveProgressBar::SetWholeNumbers(bool v) {
    m_WholeNumbers = v;
    Set(m_Value);
    UpdateVisuals();
}

float MoveProgressBar::value() const {
    return m_WholeNumbers ? RoundHalfEven(m_Value) : m_Value;
}

int MoveProgressBar::LerpFrames() const {
    if (m_LerpTime < 0) {
        QVLog::Warning("MoveProgressBar: m_LerpTime below 0 counts as 0");
        return 0;
    }
    return m_LerpTime;
}

void MoveProgressBar::SetValue(float v) {
    if (LerpFrames() <= 0)
        Set(v);
    else
        Lerp(v);
}

float MoveProgressBar::normalizedValue() const {
    if (std::abs(m_MaxValue - m_MinValue) <= std::numeric_limits<float>::epsilon()) return 0.0f;
    // Reversed limits work too: value 2 on a range from 10 down to 0 gives -8 / -10 = 0.8.
    return std::clamp((value() - m_MinValue) / (m_MaxValue - m_MinValue), 0.0f, 1.0f);
}

void MoveProgressBar::SetNormalizedValue(float t) {
    SetValue(m_MinValue + (m_MaxValue - m_MinValue) * std::clamp(t, 0.0f, 1.0f));
}

void MoveProgressBar::Set(float input) {
    const float v = ClampValue(input);
    if (v == m_Value) return;
    m_Value = v;
    UpdateVisuals();
}

void MoveProgressBar::Lerp(float target) {
    if (lerp_) StopRoutine(lerp_);
    target = ClampValue(target);
    m_Frame = 0;
    const int frames = LerpFrames();
    m_Step = frames > 0 ? (target - m_Value) / static_cast<float>(frames) : 0.0f;
    lerp_ = StartRoutine(LerpSteps());
}

engine::Routine MoveProgressBar::LerpSteps() {
    m_Lerping = true;
    const int frames = std::max(m_LerpTime, 0);
    while (m_Frame != frames) {
        m_Frame += 1;
        // Not through Set: with whole numbers, steps of 0.1 would be rounded away and the bar
        // would stay put. value() rounds on reading instead.
        m_Value += m_Step;
        UpdateVisuals();
        co_await engine::NextFrame{};
    }
    m_Lerping = false;
    if (m_FullCallback) {
        // Set clamps, so with a minimum above 0 the bar drops to that minimum.
        Set(0.0f);
        // Taken first, so an action that plays the animation again keeps its new callback.
        std::function<void()> done = std::move(m_FullCallback);
        m_FullCallback = nullptr;
        done();
    }
}

void MoveProgressBar::PlayFullAnim(std::function<void()> action) {
    // Stored before the easing starts, since LerpSteps looks for it once its steps are done. With
    // m_LerpTime at 0 there are no steps, and the bar goes straight to the drop.
    m_FullCallback = std::move(action);
    Lerp(m_MaxValue);
}

void MoveProgressBar::Init() {
    engine::Node* fill = m_Fill.Get();
    engine::Image* image = fill != nullptr ? fill->GetComponent<engine::Image>() : nullptr;
    m_FillImage = image;
    m_UsingMat = static_cast<bool>(m_ImageMaskSource);
    m_IsImageFilled = image != nullptr && image->GetType() == engine::Image::Type::Filled;
    if (engine::Material* source = m_ImageMaskSource.Get()) {
        // The copy keeps this bar's _Value apart from other users of the same source.
        m_ImageMaskInstance = std::make_unique<engine::Material>(*source);
        if (image != nullptr) image->SetMaterial(m_ImageMaskInstance.get());
    }
    isInit = true;
}

void MoveProgressBar::UpdateVisuals() {
    // Covers a value set before OnCreate has run.
    if (!isInit) Init();
    engine::RectTransform* fill = engine::RectTransform::Of(m_Fill.Get());
    if (fill == nullptr || !m_FillArea) return;
    const float t = normalizedValue();
    if (m_UsingMat) {
        if (m_ImageMaskInstance) m_ImageMaskInstance->SetFloat("_Value", t);
        return;
    }
    if (m_IsImageFilled) {
        if (engine::Image* image = m_FillImage.Get()) image->SetFillAmount(t);
        return;
    }
    const engine::RectTransform* own = engine::RectTransform::Of(GetNode());
    const float width = own != nullptr ? own->GetRect().width : 0.0f;
    fill->SetSizeDelta({width, fill->GetRect().height});
    // The fill keeps the full width and shifts left by the empty part: 200 wide at 0.75 gives -50.
    fill->SetAnchoredPosition({-std::abs((1.0f - t) * width), fill->AnchoredPosition().y});
}

void MoveProgressBar::OnCreate() {
    Init();
}

void MoveProgressBar::OnDestroy() {
    m_ImageMaskInstance.reset();
}

}  // namespace QV::NR
