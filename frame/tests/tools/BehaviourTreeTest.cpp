/*
 * Exercises behaviour trees in two ways: ticked directly, and run by an owner component as the
 * player advances frames. ScriptedAction gives tasks with a known series of answers and counts
 * evaluations in the fixture's evaluations_, so tests can compare frames with work done. Further
 * tests feed JSON to the debugger view, which shows statuses set from outside without evaluating,
 * and send a tree through Serialize and Deserialize.
 */
#include "frame/tools/bt/BTLuaBehaviourTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"

namespace {

using QV::Graph::Node;
using QV::Graph::Status;

// Answers Running for its first `running` evaluations, then `then`.
class ScriptedAction : public QV::Graph::ActionTask {
  public:
    // The counter belongs to the caller and must outlive the task; several tasks may share one.
    ScriptedAction(int running, Status then, int* evaluations)
        : running_(running), then_(then), count_(evaluations) {}
    Status Execute(engine::Component*, QV::Graph::Blackboard*) override {
        ++*count_;
        // With running 2 the answers are Running, Running, then the final status. The countdown is
        // not restarted, so later evaluations keep giving the final status even after the tree
        // resets.
        return running_-- > 0 ? Status::Running : then_;
    }

  private:
    int running_;
    Status then_;
    int* count_;
};

class BehaviourTreeTest : public testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }

    // A tree whose prime node is one scripted action, on a new owner.
    BTLuaBehaviourTree* OwnedTree(int running, Status then) {
        auto tree = std::make_unique<BTLuaBehaviourTree>();
        Node* action = tree->AddNode(Node::Kind::Action, 0);
        action->SetTask(std::make_unique<ScriptedAction>(running, then, &evaluations_));
        // The raw pointer is taken before the tree moves into the owner, which holds it from then
        // on.
        BTLuaBehaviourTree* raw = tree.get();
        // Each call makes another owner node and points owner_ at it. Earlier owners stay in the
        // world and, if still running, go on adding to evaluations_.
        owner_ = engine::Node::Create("owner")->AddComponent<BTLuaBehaviourTreeOwner>();
        owner_->SetGraph(std::move(tree));
        return raw;
    }

    engine::Player player_;
    BTLuaBehaviourTreeOwner* owner_ = nullptr;
    int evaluations_ = 0;
    engine::LogCapture log_;
};

TEST_F(BehaviourTreeTest, ATreeWithoutRepeatStopsAfterTheFirstEvaluationThatIsNotRunning) {
    BTLuaBehaviourTree* tree = OwnedTree(2, Status::Success);
    tree->repeat = false;
    owner_->StartBehaviour();
    // Frames one and two answer Running and the third answers Success, which stops the tree; the
    // other three frames evaluate nothing.
    for (int i = 0; i < 6; ++i) player_.RunFrame(0.02);
    EXPECT_EQ(3, evaluations_);
    EXPECT_FALSE(tree->IsRunning());
    EXPECT_EQ(std::optional<bool>(true), tree->StopResult());
    EXPECT_EQ(Status::Success, owner_->rootStatus());

    // With repeat it keeps evaluating; a failure is reported as such once it stops.
    evaluations_ = 0;
    // repeat is left at its default here, and the four evaluations in four frames show that the
    // default is to repeat.
    BTLuaBehaviourTree* repeating = OwnedTree(0, Status::Success);
    owner_->StartBehaviour();
    for (int i = 0; i < 4; ++i) player_.RunFrame(0.02);
    EXPECT_EQ(4, evaluations_);
    EXPECT_TRUE(repeating->IsRunning());
    BTLuaBehaviourTree* failing = OwnedTree(0, Status::Failure);
    failing->repeat = false;
    owner_->StartBehaviour();
    // The repeating tree above is still running and counts in this frame too, so the check is on
    // the stop result and not on evaluations_.
    player_.RunFrame(0.02);
    EXPECT_EQ(std::optional<bool>(false), failing->StopResult());
}

TEST_F(BehaviourTreeTest, TickResetsTheSubtreeUnlessRunningAndReportsOnlyChanges) {
    BTLuaBehaviourTree tree;
    Node* root = tree.AddNode(Node::Kind::Sequencer, 10);
    Node* first = tree.AddNode(Node::Kind::Action, 11);
    Node* second = tree.AddNode(Node::Kind::Action, 12);
    // The first action holds the sequencer at Running for two ticks, so the second action is not
    // evaluated before the third tick.
    first->SetTask(std::make_unique<ScriptedAction>(2, Status::Success, &evaluations_));
    second->SetTask(std::make_unique<ScriptedAction>(0, Status::Success, &evaluations_));
    tree.Connect(root, first);
    tree.Connect(root, second);
    std::vector<Status> changes;
    // The callback list is shared by all trees, hence the comparison with this tree's address. The
    // callback refers to local variables, so it has to be removed before the test returns.
    const int id = BTLuaBehaviourTree::AddRootStatusChanged([&](BTLuaBehaviourTree& changed, Status status) {
        if (&changed == &tree) changes.push_back(status);
    });

    EXPECT_EQ(Status::Running, tree.Tick(nullptr, nullptr));
    second->status = Status::Failure;  // set from outside: kept while the root runs
    EXPECT_EQ(Status::Running, tree.Tick(nullptr, nullptr));
    EXPECT_EQ(Status::Failure, second->status);
    EXPECT_EQ(Status::Success, tree.Tick(nullptr, nullptr));
    // On the third tick the first action succeeds and the sequencer moves on to the second, whose
    // own Success replaces the Failure set from outside.
    EXPECT_EQ(Status::Success, second->status);

    // Not running: the next tick starts from a reset subtree.
    Node* unreached = tree.AddNode(Node::Kind::Action, 13);
    tree.Connect(first, unreached);  // below a node whose action never looks at its children
    unreached->status = Status::Failure;
    // The third tick ended in Success, so this one resets first. The reset goes down through all
    // levels: unreached is a grandchild of the root that no evaluation visits, yet it returns to
    // Resting.
    EXPECT_EQ(Status::Success, tree.Tick(nullptr, nullptr));
    EXPECT_EQ(Status::Resting, unreached->status);
    // The four ticks gave Running, Running, Success, Success, which is two changes. The reset
    // before the fourth tick is not reported as a change either.
    EXPECT_EQ((std::vector<Status>{Status::Running, Status::Success}), changes);
    BTLuaBehaviourTree::RemoveRootStatusChanged(id);
}

TEST_F(BehaviourTreeTest, TheIntervalCountsScaledTime) {
    BTLuaBehaviourTree* tree = OwnedTree(0, Status::Success);
    // Frames are 0.2 s apart, so the first frame at least 0.5 s after an evaluation comes 0.6 s
    // after it.
    tree->updateInterval = 0.5f;
    owner_->StartBehaviour();
    for (int i = 0; i < 10; ++i) player_.RunFrame(0.2);  // evaluated at 0, 0.6, 1.2, 1.8 of game time
    EXPECT_EQ(4, evaluations_);

    evaluations_ = 0;
    engine::Time::SetTimeScale(0.5);
    // Each frame now adds 0.1 s of game time, so 0.5 s takes about five frames and ten frames give
    // two evaluations. Counting unscaled time would give three.
    for (int i = 0; i < 10; ++i) player_.RunFrame(0.2);  // 1 s of game time
    // The time scale is global, so it is put back before anything else runs.
    engine::Time::SetTimeScale(1.0);
    EXPECT_EQ(2, evaluations_);
    EXPECT_FLOAT_EQ(0.5f, owner_->updateInterval());
}

TEST_F(BehaviourTreeTest, DebuggerBuildsTheTreeFromJsonWithoutEvaluatingAndSetsStatusesFromOutside) {
    // prime and the connections refer to nodes by their position in the array, while the ids 100
    // to 102 are separate numbers. They differ on purpose, so that mixing up index and id shows in
    // the lookups below.
    const std::string json = R"({
      "prime": 0,
      "nodes": [
        {"id": 100, "kind": "Sequencer", "name": "root"},
        {"id": 101, "kind": "Action", "task": {"type": "BTLuaAction", "name": "Attack", "cls": "ai.Attack",
                                                "args": {"target": ["enemy"]}}},
        {"id": 102, "kind": "Condition", "task": {"type": "BTLuaCondition", "name": "CanSee", "cls": "ai.See"}}
      ],
      "connections": [{"source": 0, "target": 1}, {"source": 0, "target": 2}],
      "derivedData": {"type": "DerivedSerializationData", "repeat": false, "updateInterval": 0.25}
    })";
    engine::Node* node = engine::Node::Create("debugger");
    auto* debugger = node->AddComponent<BTLuaDebugger>();
    // Adding the debugger also provides a tree owner on the same node; SetJsonData then puts the
    // tree there.
    ASSERT_TRUE(debugger->bTLuaOwner);
    EXPECT_EQ(debugger->bTLuaOwner.Get(), node->GetComponent<BTLuaBehaviourTreeOwner>());
    debugger->SetJsonData(json);
    ASSERT_EQ(3u, debugger->m_allNodes.size());
    BTLuaBehaviourTree* tree = debugger->bTLuaOwner->Tree();
    ASSERT_NE(nullptr, tree);
    // enableRun is what holds back evaluation: the tree counts as running, yet the frames below
    // execute no task and do not stop it.
    EXPECT_FALSE(tree->enableRun);
    EXPECT_FALSE(tree->repeat);
    EXPECT_FLOAT_EQ(0.25f, tree->updateInterval);
    EXPECT_TRUE(tree->IsRunning());

    for (int i = 0; i < 5; ++i) player_.RunFrame(0.2);
    EXPECT_FALSE(log_.Contains("[BTLuaAction:OnExecute]"));  // the view never evaluates
    EXPECT_TRUE(tree->IsRunning());

    // Nodes are addressed by index here, and an index outside 0 to 2 is ignored without touching a
    // neighbour.
    debugger->SetNodeStatus(1, Status::Running);
    debugger->SetNodeStatus(3, Status::Failure);  // the node count: no such node
    debugger->SetNodeStatus(-1, Status::Failure);
    EXPECT_EQ(Status::Running, debugger->m_allNodes[1]->status);
    EXPECT_EQ(Status::Resting, debugger->m_allNodes[0]->status);
    EXPECT_EQ(Status::Resting, debugger->m_allNodes[2]->status);

    // The source is given by index and the target by id: 0 is the root's position and 102 the
    // condition's id.
    QV::Graph::Connection* toCondition = debugger->FindConnection(0, 102);
    ASSERT_NE(nullptr, toCondition);
    EXPECT_EQ(debugger->m_allNodes[2], toCondition->TargetNode());
    EXPECT_EQ(nullptr, debugger->FindConnection(0, 2));  // by id, not by index
    EXPECT_EQ(nullptr, debugger->FindConnection(1, 102));
    debugger->SetConnectionStatus(0, 102, Status::Success);
    EXPECT_EQ(Status::Success, toCondition->status);

    auto* action = dynamic_cast<BTLuaAction*>(debugger->m_allNodes[1]->GetTask());
    ASSERT_NE(nullptr, action);
    // The text is the task name, a line break and the Lua class in brackets.
    EXPECT_EQ("Attack\n(ai.Attack)", action->Info());
    EXPECT_EQ(std::vector<std::string>{"enemy"}, action->luaCls().args.at("target"));
    EXPECT_EQ("CanSee\n(ai.See)", debugger->m_allNodes[2]->GetTask()->Info());
}

TEST_F(BehaviourTreeTest, TasksLogTheirClassAndSucceedAndTheDerivedRecordRoundTrips) {
    // Done before Deserialize, because the JSON names its task types by string.
    RegisterBTLuaTasks();
    BTLuaBehaviourTree tree;
    ASSERT_TRUE(tree.Deserialize(R"({"nodes": [
        {"kind": "Selector"},
        {"kind": "Condition", "task": {"type": "BTLuaCondition", "name": "c", "cls": "ai.C"}},
        {"kind": "Action", "task": {"type": "BTLuaAction", "name": "a", "cls": "ai.A"}}],
        "connections": [{"source": 0, "target": 1}, {"source": 0, "target": 2}]})"));
    // The JSON gives no prime, and the tick starts at the first node, the selector. Its condition
    // logs its class and succeeds.
    EXPECT_EQ(Status::Success, tree.Tick(nullptr, &tree.GetBlackboard()));
    EXPECT_TRUE(log_.Contains("[BTLuaCondition:OnCheck] luaCls: ai.C"));
    EXPECT_FALSE(log_.Contains("[BTLuaAction:OnExecute]"));  // the selector stopped at the condition

    // Both values differ from those of a new tree, so a field lost on the way through the JSON
    // would show in the copy.
    tree.repeat = false;
    tree.updateInterval = 1.5f;
    BTLuaBehaviourTree copy;
    ASSERT_TRUE(copy.Deserialize(tree.Serialize()));
    EXPECT_FALSE(copy.repeat);
    EXPECT_FLOAT_EQ(1.5f, copy.updateInterval);
    EXPECT_EQ(3u, copy.AllNodes().size());

    std::string error;
    // The only node has index 0, so target 5 cannot be connected. The failed load also drops the
    // three nodes that copy held before and fills in the error text.
    EXPECT_FALSE(copy.Deserialize(
        R"({"nodes": [{"kind": "Sequencer"}], "connections": [{"source": 0, "target": 5}]})", &error));
    EXPECT_TRUE(copy.AllNodes().empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
