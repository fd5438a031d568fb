// The state machine: deferred and refused requests, forced changes, composite sub-states addressed by path,
// and bad names leaving the machine where it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "map/hsm/CompositeState.h"
#include "map/hsm/HierarchicalStateMachine.h"
#include "map/hsm/State.h"

namespace Velvane::StreamingMap {
namespace {

// The order of moments across all states of one test.
using Trace = std::vector<std::string>;

// The owner handed to the states. The states that record share its single trace, so a test can
// compare the order of calls across several states, which separate lists per state could not show.
class Recorder {
  public:
    Trace trace;
};

// Records each of its three hooks under the state's name. The name is passed in, so one class
// serves for Idle, Run, Open and Shop.
class Traced : public State<Recorder> {
  public:
    Traced(Recorder* owner, HierarchicalStateMachine* hsm, std::string name)
        : State(owner, hsm, std::move(name)) {}
    void OnEnter() override { owner->trace.push_back("enter " + Name()); }
    void OnExit() override { owner->trace.push_back("exit " + Name()); }
    void Update() override { owner->trace.push_back("update " + Name()); }
};

// Inherits the constructors and passes no name, which leaves the state named after its class. It
// overrides no hook, so entering or updating it adds nothing to the trace: a change from Idle to
// Walk shows up as "exit Idle" alone.
class Walk : public State<Recorder> {
  public:
    using State::State;
};

// Puts its own entries around the base calls, because the base enters the default sub-state in
// OnEnter and leaves the current one in OnExit. The trace then reads outside in on entry ("enter
// Menu", "enter Open") and inside out on exit ("exit Open", "exit Menu"). Moving an entry to the
// other side of its base call would break the expected orders below.
class Menu : public CompositeState<Recorder> {
  public:
    Menu(Recorder* owner, HierarchicalStateMachine* hsm) : CompositeState(owner, hsm, "Menu") {}
    void OnEnter() override {
        owner->trace.push_back("enter Menu");
        CompositeState::OnEnter();
    }
    void OnExit() override {
        CompositeState::OnExit();
        owner->trace.push_back("exit Menu");
    }
};

class MachineTest : public testing::Test {
  protected:
    // Leaves the machine in Idle with an empty trace. The changes list is not cleared, since the
    // first test reads the entry that Init produced.
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        owner = engine::Node::Create("TOD");
        hsm = std::make_unique<HierarchicalStateMachine>(false, owner);
        // Must be registered before hsm->Init, because Init already reports the change into Idle.
        // That first entry has nothing before the ">", as there was no earlier state.
        hsm->AddStateChanged(
            [this](const std::string& a, const std::string& b) { changes.push_back(a + ">" + b); });
        auto menu = std::make_shared<Menu>(&rec, hsm.get());
        // The composite gets its own states and default before the machine is given the composite
        // itself.
        menu->Init({std::make_shared<Traced>(&rec, hsm.get(), "Open"),
                    std::make_shared<Traced>(&rec, hsm.get(), "Shop")},
                   "Open");
        hsm->Init({std::make_shared<Traced>(&rec, hsm.get(), "Idle"), std::make_shared<Walk>(&rec, hsm.get()),
                   std::make_shared<Traced>(&rec, hsm.get(), "Run"), menu},
                  "Idle");
        // Drops what entering Idle recorded, so each test starts its expectations with its own
        // first change.
        rec.trace.clear();
    }
    engine::Player player;
    engine::LogCapture log;
    engine::Node* owner = nullptr;
    // Declared before hsm and so destroyed after it: the states hold a plain pointer to this
    // object.
    Recorder rec;
    std::unique_ptr<HierarchicalStateMachine> hsm;
    std::vector<std::string> changes;
};

TEST_F(MachineTest, FirstChangeHasNoPreviousAndNamesComeFromTheClass) {
    EXPECT_EQ((std::vector<std::string>{">Idle"}), changes);
    EXPECT_EQ("Idle", hsm->CurrentStateName());
    EXPECT_EQ("", hsm->PreviousStateName());
    ASSERT_NE(nullptr, hsm->GetStateByName("Walk")) << "a state named after its class";
    EXPECT_EQ(nullptr, hsm->GetStateByName("walk")) << "names are case-sensitive";
}

// Makes two requests before one Update and checks which survives. The flag of the request already
// waiting decides, not the flag of the newcomer: Run is asked for with true both times, yet it
// replaces Walk only when Walk was requested with true. In the refused case Walk is applied, and
// since Walk records nothing the trace holds only "exit Idle".
TEST_F(MachineTest, RequestsWaitForTheNextUpdateAndOverwriteAsTheFirstOneAllows) {
    struct Case {
        bool firstOverwrites;
        const char* applied;
        const char* warning;
        Trace trace;
    };
    const Case cases[] = {
        {true,
         "Run",
         "ChangeState will replace state Walk with Run",
         {"exit Idle", "enter Run", "update Run"}},
        {false, "Walk", "Reject state changing from Walk to Run", {"exit Idle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstOverwrites);
        // Brings later rounds back to the same start. The change leaves and enters a state, so the
        // log and the trace are cleared after it, not before.
        hsm->ForceChangeState("Idle");
        hsm->enableDebug = true;
        log.Clear();
        rec.trace.clear();
        hsm->ChangeState("Walk", c.firstOverwrites);
        hsm->ChangeState("Run", true);
        EXPECT_EQ("Idle", hsm->CurrentStateName()) << "nothing applies before Update";
        // Exactly one warning: the first request finds nothing waiting and passes silently, the
        // second is either a replacement or a refusal.
        EXPECT_EQ(1u, log.Count(engine::LogType::Warning));
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, c.warning));
        hsm->Update();
        EXPECT_EQ(c.applied, hsm->CurrentStateName());
        EXPECT_EQ(c.trace, rec.trace) << "the new state updates in the same Update";
        // After the Update a request is taken again.
        hsm->ChangeState("Idle", false);
        hsm->Update();
        EXPECT_EQ("Idle", hsm->CurrentStateName());
        hsm->enableDebug = false;
    }
}

// A forced change applies at once and drops the waiting request. Walk was requested with false, so
// if any part of that request outlived the force, either the next Update would move to Walk or the
// later request for Idle would be refused.
TEST_F(MachineTest, ForceChangeDiscardsWhatWasPending) {
    hsm->ChangeState("Walk", false);
    hsm->ForceChangeState("Run");
    EXPECT_EQ("Run", hsm->CurrentStateName());
    EXPECT_EQ("", hsm->PendingStateChange());
    // Nothing is pending now, so this Update has to leave Run current.
    hsm->Update();
    EXPECT_EQ("Run", hsm->CurrentStateName());
    hsm->ChangeState("Idle", true);  // taken: the forced change reset the overwrite flag
    hsm->Update();
    EXPECT_EQ("Idle", hsm->CurrentStateName());
}

// A name is split at "::" and empty pieces are ignored, so "::Run" and "Idle::" both come down to
// one piece. A name that cannot be resolved has to be turned down before any state is left, which
// is why the trace and the changes must stay empty.
TEST_F(MachineTest, NamesWithEmptyPiecesAndBadNames) {
    hsm->ForceChangeState("::Run");
    EXPECT_EQ("Run", hsm->CurrentStateName()) << "an empty piece is dropped";
    hsm->ForceChangeState("Idle::");
    EXPECT_EQ("Idle", hsm->CurrentStateName());
    // The error quotes the whole name when no piece is left, when there are three pieces or when
    // the first piece is unknown. It quotes only the second piece when the first one names a state
    // but the second is not found in it, as with Bank in Menu or Fast in Run, which has no
    // sub-states.
    struct Case {
        const char* name;
        const char* error;
    };
    const Case bad[] = {
        {"", "Invalid state name: "},
        {"::", "Invalid state name: ::"},
        {"Swim", "Invalid state name: Swim"},
        {"Menu::Open::Deep", "Invalid state name: Menu::Open::Deep"},
        {"Menu::Bank", "Invalid state name: Bank"},
        {"Run::Fast", "Invalid state name: Fast"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        log.Clear();
        rec.trace.clear();
        changes.clear();
        hsm->ForceChangeState(c.name);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.error));
        EXPECT_EQ("Idle", hsm->CurrentStateName()) << "the current state is kept";
        EXPECT_TRUE(rec.trace.empty()) << "nothing was left or entered";
        EXPECT_TRUE(changes.empty());
    }
}

// Follows one composite through four kinds of change: entered by its own name, moved between
// sub-states by path, entered again while current, and entered by path from another state.
TEST_F(MachineTest, CompositeSubStatesByPath) {
    changes.clear();
    hsm->ForceChangeState("Menu");
    EXPECT_EQ((Trace{"exit Idle", "enter Menu", "enter Open"}), rec.trace);
    EXPECT_EQ("Menu::Open", hsm->CurrentStateName());
    // In is true when one of the listed names is the top-level state. A sub-state's name or a full
    // path does not match, and an empty list matches nothing.
    EXPECT_TRUE(hsm->In({"Walk", "Menu"}));
    EXPECT_FALSE(hsm->In({"Open"}));
    EXPECT_FALSE(hsm->In({"Menu::Open"}));
    EXPECT_FALSE(hsm->In(std::vector<std::string>{}));

    rec.trace.clear();
    changes.clear();
    hsm->ForceChangeState("Menu::Shop");
    EXPECT_EQ((Trace{"exit Open", "enter Shop"}), rec.trace) << "Menu stays current";
    // The listener is told of a move inside the composite too, but both sides already show the new
    // path; Open appears on neither.
    EXPECT_EQ((std::vector<std::string>{"Menu::Shop>Menu::Shop"}), changes);

    rec.trace.clear();
    // Naming only the composite starts it afresh: the sub-state goes back to the default Open
    // although Shop was current.
    hsm->ForceChangeState("Menu");
    EXPECT_EQ((Trace{"exit Shop", "exit Menu", "enter Menu", "enter Open"}), rec.trace)
        << "a one-piece change to the current state leaves and enters it again";

    rec.trace.clear();
    // Leaves the composite first, so that the next path starts from a state outside it.
    hsm->ForceChangeState("Run");
    hsm->ForceChangeState("Menu::Shop");
    // Menu's own OnEnter does not run on this route: "enter Shop" follows "exit Run" directly,
    // with neither "enter Menu" nor "enter Open" between them.
    EXPECT_EQ((Trace{"exit Open", "exit Menu", "enter Run", "exit Run", "enter Shop"}), rec.trace)
        << "from outside, the composite is made current without entering its default";
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Transfer to internal stateRun"));
    EXPECT_EQ("Menu::Shop", hsm->CurrentStateName());
    EXPECT_EQ("Run", hsm->PreviousStateName());
}

// The top-level messages name the composite alone, Menu, even while Shop is its sub-state; moves
// inside it have a message of their own with the sub-state names.
TEST_F(MachineTest, DebugLogsNameTheStates) {
    hsm->enableDebug = true;
    hsm->ForceChangeState("Menu");
    hsm->ForceChangeState("Menu::Shop");
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Change state from Idle to Menu"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "CompositeState::OnEnter Open"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Change sub state from Open to Shop"));
    hsm->ForceChangeState("Idle");
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "CompositeState::OnExit Shop"));
    EXPECT_TRUE(log.Contains(engine::LogType::Log, "Change state from Menu to Idle"))
        << "printed after the composite was left";
}

}  // namespace
}  // namespace Velvane::StreamingMap
