#pragma once
// The behaviour-tree view: a tree described in JSON whose node and connection statuses a script sets from
// outside, so that its progress can be watched. Built on the node-graph package. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "frame/tools/graph/Graph.h"

struct BTLuaActionParam {
    std::string cls;
    std::map<std::string, std::vector<std::string>> args;
};

struct BTLuaConditionParam {
    std::string cls;
    std::map<std::string, std::vector<std::string>> args;
};

// The tree's own record in the graph's serialized form.
struct DerivedSerializationData {
    bool repeat = true;
    float updateInterval = 0.0f;
};

class BTLuaBehaviourTree : public QV::Graph::BehaviourGraph {
  public:
    using Status = QV::Graph::Status;
    using RootStatusHandler = std::function<void(BTLuaBehaviourTree& tree, Status status)>;

    // Handlers of every tree's root-status changes; returns an id for RemoveRootStatusChanged.
    static int AddRootStatusChanged(RootStatusHandler handler);
    static void RemoveRootStatusChanged(int id);

    Status rootStatus() const { return _rootStatus; }

    // One evaluation: unless the last one was Running, the prime node and everything below it are reset.
    Status Tick(engine::Component* agent, QV::Graph::Blackboard* blackboard);

    bool enableRun = true;
    bool repeat = true;
    float updateInterval = 0.0f;  // seconds of scaled time between evaluations; 0: every update
    float intervalCounter = 0.0f;

  protected:
    void OnGraphStarted() override;
    void OnGraphUpdate(float deltaSeconds) override;
    std::string WriteDerivedData() const override;
    void ReadDerivedData(std::string_view json) override;

  private:
    Status _rootStatus = Status::Resting;
};

class BTLuaBehaviourTreeOwner : public QV::Graph::GraphOwner {
  public:
    BTLuaBehaviourTree* Tree() const { return dynamic_cast<BTLuaBehaviourTree*>(Graph()); }

    // Passed through to the tree; without one the reads are true, 0 and Resting and writes are ignored.
    bool repeat() const;
    void SetRepeat(bool value);
    float updateInterval() const;
    void SetUpdateInterval(float seconds);
    QV::Graph::Status rootStatus() const;

    // Resting without a tree; otherwise one update of the behaviour, then the tree's root status.
    QV::Graph::Status Tick();

    void OnCreate() override;
    void OnStart() override;
};

class BTLuaAction : public QV::Graph::ActionTask {
  public:
    static constexpr std::string_view kTypeName = "BTLuaAction";

    const BTLuaActionParam& luaCls() const { return luaCls_; }
    // Raises onLuaClsChanged.
    void SetLuaCls(BTLuaActionParam param);
    std::function<void(BTLuaAction&)> onLuaClsChanged;

    // Logs the class and succeeds.
    QV::Graph::Status Execute(engine::Component* agent, QV::Graph::Blackboard* blackboard) override;
    std::string Info() const override { return name + "\n(" + luaCls_.cls + ")"; }

  private:
    BTLuaActionParam luaCls_;
};

class BTLuaCondition : public QV::Graph::ConditionTask {
  public:
    static constexpr std::string_view kTypeName = "BTLuaCondition";

    QV::Graph::BBParameter<BTLuaConditionParam> luaCls;

    // Logs the class and answers true.
    bool Check(engine::Component* agent, QV::Graph::Blackboard* blackboard) override;
    std::string Info() const override { return name + "\n(" + luaCls.value.cls + ")"; }
};

// Registers the two task types with the graph package, once.
void RegisterBTLuaTasks();

class BTLuaDebugger : public engine::Component {
  public:
    using Status = QV::Graph::Status;

    engine::Ref<engine::Asset> btJson;
    engine::Ref<BTLuaBehaviourTreeOwner> bTLuaOwner;
    std::string m_jsonData;
    std::vector<QV::Graph::Node*> m_allNodes;
    std::map<QV::Graph::Node*, std::vector<QV::Graph::Connection*>> m_allNodeConnections;

    void OnCreate() override;

    void SetJsonData(std::string json);
    // Rebuilds the tree from m_jsonData with evaluation off, and hands it to the owner.
    void CreateGraph();
    // Nothing when nodeId is no index of m_allNodes.
    void SetNodeStatus(int nodeId, Status status);
    void SetConnectionStatus(int nodeId, int targetId, Status status);
    // Node nodeId's outgoing connection whose target's ID is targetId, or null.
    QV::Graph::Connection* FindConnection(int nodeId, int targetId) const;
};

struct BTLuaParamsView {
    std::map<std::string, std::vector<std::string>> enumAddtionArgs;
    std::vector<std::string> enumDirtyKeys;
    std::vector<std::string> enumOptionKeys;
    std::map<std::string, bool> arrayFoldout;

    void Reset() {
        enumAddtionArgs.clear();
        enumDirtyKeys.clear();
        enumOptionKeys.clear();
        arrayFoldout.clear();
    }
    void ResetEnum() {
        enumAddtionArgs.clear();
        enumDirtyKeys.clear();
    }
};
