/*
 * Gives the image on its own object a private copy of the source material and writes the bar's
 * floats there, so bars sharing a source keep separate values. The copy lives from OnCreate to
 * OnDestroy; the setters do nothing outside that span.
 */
#include "widgets/bar/HPLineDrawer.h"

#include "engine/core/Node.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"

HPLineDrawer::HPLineDrawer() = default;
// Defined here, where engine::Material is complete, because the unique_ptr has to be able to
// delete it.
HPLineDrawer::~HPLineDrawer() = default;

void HPLineDrawer::OnCreate() {
    engine::Material* source = m_Material.Get();
    m_Instance = source != nullptr ? std::make_unique<engine::Material>(*source)
                                   : std::make_unique<engine::Material>();
    if (auto* image = GetNode()->GetComponent<engine::Image>()) image->SetMaterial(m_Instance.get());
}

void HPLineDrawer::OnDestroy() {
    m_Instance.reset();
}

void HPLineDrawer::SetInstanceFloat(std::string_view name, float value) {
    if (m_Instance) m_Instance->SetFloat(name, value);
}

void HPLineDrawer::SetGap(float gap) {
    SetInstanceFloat(GapProperty, gap);
}

void HPLineDrawer::SetPercent(float percent) {
    SetInstanceFloat(ShowPercentProperty, percent);
}
