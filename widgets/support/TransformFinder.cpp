/*
 * Walks the node tree once at creation and keeps the matching nodes as references, which the
 * lookups turn back into pointers.
 */
#include "widgets/support/TransformFinder.h"

#include "engine/core/Node.h"

namespace QV::NR {

std::vector<engine::Node*> TransformFinder::Results() const {
    std::vector<engine::Node*> out;
    out.reserve(m_Results.size());
    // A point destroyed since then stays in the list as null, which keeps positions equal to
    // GetTransform's indices.
    for (const auto& point : m_Results) out.push_back(point.Get());
    return out;
}

engine::Node* TransformFinder::GetTransform(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_Results.size()) return nullptr;
    return m_Results[static_cast<size_t>(index)].Get();
}

void TransformFinder::OnCreate() {
    m_Results.clear();
    if (autoFind) Collect(GetNode());
}

void TransformFinder::Collect(engine::Node* node) {
    // An inactive object hides its whole subtree.
    if (node == nullptr || !node->ActiveInHierarchy()) return;
    // Adding before descending gives parent-first order; a match does not end the descent.
    if (node->Name().starts_with(autoFindPrefix)) m_Results.emplace_back(node);
    for (engine::Node* child : node->Children()) Collect(child);
}

}  // namespace QV::NR
