#pragma once
// A page opened from the real bundle with children added for the child operations: each child is made under
// the page by its dotted path and entered in the page's child table, as a template would. Two text filters
// whose order shows in their output.

#include <cctype>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"
#include "frame/objects/Utils.h"
#include "ui/page/PageScript.h"
#include "ui/page/TextFilter.h"
#include "ui/tests/page/UiWorld.h"

namespace QV::test {

class UpperFilter : public NR::TextFilter {
  public:
    std::string Filter(const std::string& input) override {
        std::string out = input;
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
};

class BracketFilter : public NR::TextFilter {
  public:
    std::string Filter(const std::string& input) override { return "[" + input + "]"; }
};

class ChildOpsWorld : public UiWorld {
  protected:
    void SetUp() override {
        UiWorld::SetUp();
        id = Open(kPage);
        page = pages->GetPageScript(id);
        ASSERT_NE(nullptr, page);
    }
    static uint32_t Hash(std::string_view path) { return Utils::ToHash(path); }
    // A child at the dotted path below the page (its parents made as needed), entered in the child table.
    engine::Node* Add(std::string_view path, bool rect = true) {
        engine::Node* parent = page->GetNode();
        size_t start = 0;
        for (;;) {
            const size_t dot = path.find('.', start);
            const std::string name(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
            engine::Node* next = parent->FindChild(name);
            if (next == nullptr)
                next = rect ? engine::RectTransform::CreateNode(name, parent)
                            : engine::Node::Create(name, parent);
            parent = next;
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        page->AddChild(Hash(path), parent);
        return parent;
    }

    int id = 0;
    NR::PageScript* page = nullptr;
};

}  // namespace QV::test
