// The page's text operations run the widgets' filters of a child in component order, on a real page.

#include <gtest/gtest.h>

#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "ui/page/PageManager.h"
#include "ui/tests/page/ChildOpsWorld.h"
#include "widgets/aid/TextFilterByteLength.h"
#include "widgets/aid/TextFilterCountFormat.h"

namespace QV::test {
namespace {

class PageFilterTest : public ChildOpsWorld {};

TEST_F(PageFilterTest, PageTextsRunTheCountAndByteFiltersInComponentOrder) {
    engine::Node* field = Add("Field");
    // The field's text counts as 5 bytes, one for the letter and two for each Chinese character,
    // so the marker becomes 5 below.
    auto* input = field->AddComponent<engine::RichInputField>();
    input->SetText("x中文");

    engine::Node* score = Add("Score");
    auto* rich = score->AddComponent<engine::RichText>();
    auto* bytes = score->AddComponent<NR::TextFilterByteLength>();
    bytes->text = input;
    score->AddComponent<NR::TextFilterCountFormat>();
    pages->SetTextContent(id, Hash("Score"), "56789");
    EXPECT_EQ("56K", rich->GetText());
    // The byte filter was added first and gives "50000"; that is five characters, over the count
    // format's default length of 4, so it is cut to "50K".
    pages->SetTextContent(id, Hash("Score"), "{ByteLength}0000");
    EXPECT_EQ("50K", rich->GetText()) << "the byte count first, then the count format on its output";
    pages->SetTextContent(id, Hash("Score"), "4321");
    EXPECT_EQ("4321", pages->GetText(id, Hash("Score")));

    engine::Node* title = Add("Title");
    auto* label = title->AddComponent<engine::Text>();
    title->AddComponent<NR::TextFilterCountFormat>();
    auto* after = title->AddComponent<NR::TextFilterByteLength>();
    after->text = input;
    // With the components added the other way round, the count format gets the unfilled marker and
    // leaves it, and the byte filter then produces "50000". Only when frames run does the count
    // format read the label itself and shorten it.
    pages->SetColorText(id, Hash("Title"), -1, "{ByteLength}0000");
    EXPECT_EQ("50000", label->GetText()) << "the count format saw the marker text, too short to shorten";
    ASSERT_TRUE(FramesUntil([&] { return label->GetText() == "50K"; })) << "its own poll shortens it";
}

}  // namespace
}  // namespace QV::test
