/*
 * Drives LanguageManager against a fake loader whose queued font requests finish when a test calls
 * Complete, so completion order, failure and lateness are under the test's control. ChangeFont
 * adds one request per path to pending, and the index given to Complete is a position in that
 * list, which keeps growing over several calls unless a test clears it. Results are read from the
 * default font's fallback list and from the loader's reference counts, which have to be back at
 * zero once the manager is destroyed.
 */
#include "frame/presentation/LanguageManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "frame/tests/presentation/FakeResourceLoading.h"

namespace QV {
namespace {

using test::FakeResourceLoading;

class LanguageManagerTest : public testing::Test {
  protected:
    // The loader and the default font are installed before Init, because Init picks up the font
    // that is the default at that moment.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        loading_ = std::make_shared<FakeResourceLoading>();
        IResourceLoading::Install(loading_);
        engine::TextSettings::SetDefaultFont(defaultFont_.get());
        manager_ = LanguageManager::Create();
        manager_->Init();
        for (const char* path : {"fonts/a", "fonts/b", "fonts/c", "fonts/d"}) loading_->AddFont(path);
    }
    // Some tests destroy the manager themselves, so Destroy is called here only while an instance
    // is still registered. The hook is cleared because a test's lambda captures locals that are
    // gone by now.
    void TearDown() override {
        if (LanguageManager::Instance() != nullptr) manager_->Destroy();
        manager_.reset();
        IResourceLoading::Install(nullptr);
        engine::TextSettings::SetDefaultFont(nullptr);
        LanguageManager::SetTextLocalizationInit({});
    }

    // A null slot is shown as "<empty>", so a hole in the list appears as a readable mismatch
    // instead of a null dereference.
    std::vector<std::string> FallbackNames() const {
        std::vector<std::string> names;
        for (const auto& font : defaultFont_->FallbackFonts())
            names.push_back(font ? font->Name() : "<empty>");
        return names;
    }

    // The fixture owns this font while the text settings get a raw pointer to it, which is why
    // TearDown clears that pointer before the members are destroyed.
    std::shared_ptr<engine::FontAsset> defaultFont_ = std::make_shared<engine::FontAsset>("default");
    std::shared_ptr<FakeResourceLoading> loading_;
    std::shared_ptr<LanguageManager> manager_;
    engine::LogCapture log_;
};

TEST_F(LanguageManagerTest, FallbackListFollowsPathOrderWhateverTheCompletionOrderAndCallsBackOnce) {
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        // Starting each round with no requests and no fallbacks makes indexes 0 to 2 mean this
        // round's paths and keeps the previous round's list from satisfying the checks.
        loading_->pending.clear();
        defaultFont_->SetFallbackFonts({});
        int called = 0;
        manager_->ChangeFont({"fonts/a", "fonts/b", "fonts/c"}, [&] { ++called; });
        ASSERT_EQ(3u, loading_->pending.size());
        loading_->Complete(order[0]);
        loading_->Complete(order[1]);
        // Two of three fonts are in, yet nothing is published: the list changes in one step when
        // the last request completes.
        EXPECT_TRUE(defaultFont_->FallbackFonts().empty());
        EXPECT_EQ(0, called);
        loading_->Complete(order[2]);
        EXPECT_EQ((std::vector<std::string>{"fonts/a", "fonts/b", "fonts/c"}), FallbackNames());
        EXPECT_EQ(1, called);
        EXPECT_EQ(3, manager_->LoadSize());
    }
    // Each completed set replaced the one before it: only the last one is still held.
    EXPECT_EQ(3, loading_->TotalReferences());
}

TEST_F(LanguageManagerTest, AFailedFontLogsAndLeavesTheListAndNeverCallsBack) {
    manager_->ChangeFont({"fonts/a"}, {});
    loading_->Complete(0);
    ASSERT_EQ((std::vector<std::string>{"fonts/a"}), FallbackNames());

    int called = 0;
    manager_->ChangeFont({"fonts/b", "fonts/missing", "fonts/c"}, [&] { ++called; });
    // Index 0 was the request of the first call, so this call's three requests are 1 to 3, and the
    // failing one sits in the middle with a success on either side.
    for (size_t i = 1; i < 4; ++i) loading_->Complete(i);
    EXPECT_TRUE(log_.Contains(engine::LogType::Error, "加载字体文件[fonts/missing]失败"));
    EXPECT_EQ((std::vector<std::string>{"fonts/a"}), FallbackNames());
    EXPECT_EQ(0, called);

    manager_->Destroy();
    EXPECT_EQ(0, loading_->TotalReferences());
}

TEST_F(LanguageManagerTest, CompletionsOfASupersededCallAreUnloadedAndNeverLandInTheNewSlots) {
    int firstCalled = 0;
    int secondCalled = 0;
    manager_->ChangeFont({"fonts/a", "fonts/b"}, [&] { ++firstCalled; });
    loading_->Complete(0);  // fonts/a of the first call arrives before it is superseded
    manager_->ChangeFont({"fonts/c", "fonts/d"}, [&] { ++secondCalled; });
    EXPECT_EQ(0, loading_->references["fonts/a"]);  // given back when the call was superseded

    // Pending now holds a, b, c, d at 0 to 3. Slot 1 of the new call is filled first, so a stale
    // result written by slot number alone would overwrite fonts/d with fonts/b.
    loading_->Complete(3);  // fonts/d (new call, slot 1)
    loading_->Complete(1);  // fonts/b (old call, slot 1): stale
    EXPECT_EQ(0, loading_->references["fonts/b"]);
    EXPECT_TRUE(defaultFont_->FallbackFonts().empty());
    loading_->Complete(2);  // fonts/c
    EXPECT_EQ((std::vector<std::string>{"fonts/c", "fonts/d"}), FallbackNames());
    EXPECT_EQ(0, firstCalled);
    EXPECT_EQ(1, secondCalled);
}

TEST_F(LanguageManagerTest, DestroyUnloadsEachLoadedFontOnceAndLateCompletionsToo) {
    manager_->ChangeFont({"fonts/a", "fonts/b"}, {});
    loading_->Complete(0);
    loading_->Complete(1);
    manager_->ChangeFont({"fonts/c", "fonts/d"}, {});
    // Destroy now meets every state at once: a complete set (a, b), one font of an unfinished set
    // (c) and one request still open (d).
    loading_->Complete(2);
    manager_->Destroy();
    EXPECT_EQ(nullptr, LanguageManager::Instance());
    loading_->Complete(3);  // arrives after the manager is gone
    EXPECT_EQ(0, loading_->TotalReferences());
    // The total could be zero with one font unloaded twice and another not at all, so each path is
    // checked on its own.
    for (const auto& [path, count] : loading_->references) EXPECT_EQ(0, count) << path;
}

TEST_F(LanguageManagerTest, InitTextFontsHandsTheHookALoaderThatAnswersOnlyFonts) {
    loading_->assets["texts/readme"] = std::make_shared<engine::Asset>("texts/readme", "text", "hello");
    const std::vector<std::string>* seenConfig = nullptr;
    bool called = false;
    LanguageManager::FontLoader loader;
    LanguageManager::SetTextLocalizationInit(
        [&](const std::vector<std::string>* config, LanguageManager::FontLoader given) {
            called = true;
            seenConfig = config;
            loader = std::move(given);
        });
    manager_->InitTextFonts();
    ASSERT_TRUE(called);
    EXPECT_EQ(nullptr, seenConfig);
    ASSERT_TRUE(loader);
    const std::shared_ptr<engine::FontAsset> font = loader("fonts/a");
    ASSERT_NE(nullptr, font);
    EXPECT_EQ("fonts/a", font->Name());
    // The asset exists but is not a font, so the loader answers null just as it does for a path
    // that is unknown.
    EXPECT_EQ(nullptr, loader("texts/readme"));
    EXPECT_EQ(0, loading_->references["texts/readme"]);  // the non-font is given back
    EXPECT_EQ(nullptr, loader("fonts/none"));

    const std::vector<std::string> config = {"en", "fonts/a", "zh", "fonts/b"};
    manager_->InitTextFonts(config);
    // Addresses are compared: the hook receives the caller's own vector, and a null pointer when
    // InitTextFonts is called without one.
    EXPECT_EQ(&config, seenConfig);
}

TEST_F(LanguageManagerTest, InitTakesTheRenderersDefaultFontAndAnEmptyListChangesNothing) {
    EXPECT_EQ(defaultFont_.get(), manager_->DefaultFontAsset());
    bool called = false;
    manager_->ChangeFont({}, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(0, manager_->LoadSize());
    EXPECT_TRUE(loading_->pending.empty());
}

}  // namespace
}  // namespace QV
