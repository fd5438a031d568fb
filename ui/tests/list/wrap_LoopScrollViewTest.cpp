// Scripts drive the loop list and the list view through a real interpreter.

#include <gtest/gtest.h>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "frame/tests/RunScript.h"
#include "frame/wrap_Frame.h"
#include "ui/tests/list/LoopListWorld.h"
#include "ui/wrap_Ui.h"

namespace QV::UIFramework {
namespace {

using testing_support::LoopListWorld;

// Gives each test its own interpreter with the frame and UI classes registered, so globals set by
// one chunk reach the next chunk but not another test.
class LoopListBindingTest : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        RegisterFrameScriptClasses(env);
        RegisterUiScriptClasses(env);
    }
    void TearDown() override { engine::Log::SetConsoleEnabled(true); }
    void Run(const std::string& chunk) { test::RunScript(env, chunk); }
    // Outlives the world a test builds in its body, so that world is gone before the interpreter
    // whose functions were handed to its list.
    binding::LuaEnv env;
};

TEST_F(LoopListBindingTest, ScriptsFillAListFromATableAndTurnItsPages) {
    LoopListWorld<> w(true, {300, 100}, {300, 100}, [](LoopScrollView& v) { v.isMagnetic = true; });
    env.Global().Set("list", w.view);
    Run(R"(
        assert(list.fixedLineCount == 1 and list.loadCountPerFrame == 2 and list.SnapVelocity == 1000)
        list.spacing = {20, 0}
        seen, pages = {}, {}
        data = {{name = 'a'}, {name = 'b'}, {name = 'c'}}
        list:SetRefreshAction(function(item, element, serial, index)
            seen[#seen + 1] = item.name .. ':' .. element.name .. ':' .. serial .. ':' .. index
            assert(element == data[index + 1], 'the element itself')
        end)
        list:SetPageChangeAction(function(page) pages[#pages + 1] = page end)
        list:SetDataSource(data))");
    // One item is as large as the view, so the first frame shows only element 0; the script gets
    // zero-based indices and adds 1 for its table.
    w.Frame();
    Run(R"(
        assert(list.TotalPages == 3, list.TotalPages)
        assert(table.concat(seen, ',') == '0:a:0:0', table.concat(seen, ','))
        list:ScrollToItem(7))");
    // Item 7 is past the three elements, so the scroll ends on the last page, 2 counting from
    // zero, and that is the first page change reported.
    w.Frame();
    Run(R"(
        assert(list.CurPage == 2 and pages[1] == 2, list.CurPage)
        list:SetRefreshAction(nil)
        list:ClearItems())");
    EXPECT_EQ(0u, w.ContentChildren());
}

TEST_F(LoopListBindingTest, ScriptsSizeAndFillAListView) {
    LoopListWorld<ListView> w(false, {200, 300}, {200, 40});
    env.Global().Set("list", w.view);
    Run(R"(
        list.padding = {0, 0, 5, 0}
        assert(list.padding[3] == 5)
        filled = {}
        list:BindAction(function(template, element, index, width)
            assert(width == 200 and template ~= nil)
            return element
        end, function(item, element, serial, index, width)
            filled[#filled + 1] = index .. '=' .. element
        end)
        list:SetDataSource({30, 60}))");
    // The first bound function returns the element as the item's height: 30, then 60.
    w.Frame();
    Run(R"(assert(table.concat(filled, ',') == '0=30,1=60', table.concat(filled, ',')))");
    ASSERT_EQ(2u, w.view->ItemInfos().size());
    // The second item starts below the top padding and the first item: -(5 + 30) = -35.
    EXPECT_EQ(glm::vec2(0, -35), w.view->ItemInfos()[1].anchordPos);
}

}  // namespace
}  // namespace QV::UIFramework
