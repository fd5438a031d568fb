/*
 * Creates a page from a template and fills the drop-down list found inside it, both at creation
 * and on each reset. The list is looked up again for each fill, so a destroyed page makes the fill
 * do nothing.
 */
#include "ui/list/LoopDropDownExample.h"

#include "engine/content/TemplateAssets.h"
#include "engine/core/Node.h"
#include "ui/list/LoopDropDownList.h"
#include "ui/page/PageRoot.h"

namespace QV::UIFramework {

void LoopDropDownExample::OnCreate() {
    engine::Node* parent = nullptr;
    if (initPageRoot)
        if (NR::PageRoot* root = NR::PageRoot::Instance()) parent = root->normalRoot.Get();
    page_ = engine::TemplateAssets::Instantiate(pagePrefab.Get(), parent);
    Fill();
}

LoopDropDownList* LoopDropDownExample::List() const {
    const engine::Node* page = page_.Get();
    return page != nullptr ? page->GetComponentInChildren<LoopDropDownList>(true) : nullptr;
}

void LoopDropDownExample::Fill() {
    LoopDropDownList* list = List();
    if (list == nullptr) return;
    // Groups must exist first, because SetDropDownListSizes skips indices that have no group.
    list->SetContentNum(groupCount);
    list->SetDropDownListSizes(groupCount, listCount);
}

}  // namespace QV::UIFramework
