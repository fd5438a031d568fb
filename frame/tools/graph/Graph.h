#pragma once
// A minimal node-graph package: behaviour-tree graphs of nodes and connections, action and condition tasks,
// a blackboard, graph owners, and a small JSON form of a graph (docs/formats.md, "Node graph"). Main thread
// only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace QV::Graph {

// The numbers are the package's own, and scripts use them.
enum class Status { Failure = 0, Success = 1, Running = 2, Resting = 3, Error = 4, Optional = 5 };

// Named values shared by the tasks of a graph.
class Blackboard {
  public:
    template <typename T>
    void SetValue(const std::string& name, T value) {
        variables_[name] = std::move(value);
    }
    // Empty when missing or of another type.
    template <typename T>
    std::optional<T> GetValue(const std::string& name) const {
        const auto it = variables_.find(name);
        if (it == variables_.end()) return std::nullopt;
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        return std::nullopt;
    }

  private:
    std::map<std::string, std::any> variables_;
};

// A task parameter: its own value, or the blackboard variable it is bound to when a name is set.
template <typename T>
struct BBParameter {
    std::string name;  // empty: not bound
    T value{};
    T Get(const Blackboard* blackboard) const {
        if (!name.empty() && blackboard != nullptr) {
            if (std::optional<T> bound = blackboard->GetValue<T>(name)) return *bound;
        }
        return value;
    }
};

class Node;

class Connection {
  public:
    Connection(Node* source, Node* target) : source_(source), target_(target) {}
    Node* SourceNode() const { return source_; }
    Node* TargetNode() const { return target_; }
    Status status = Status::Resting;

  private:
    Node* source_;
    Node* target_;
};

class Task {
  public:
    virtual ~Task() = default;
    std::string name;
    // The task's display text.
    virtual std::string Info() const { return name; }
};

class ActionTask : public Task {
  public:
    // Success, Failure or Running.
    virtual Status Execute(engine::Component* agent, Blackboard* blackboard) = 0;
};

class ConditionTask : public Task {
  public:
    virtual bool Check(engine::Component* agent, Blackboard* blackboard) = 0;
};

// A behaviour-tree node: composite nodes run their children in connection order.
class Node {
  public:
    enum class Kind { Sequencer, Selector, Action, Condition };

    Node(Kind kind, int id) : kind_(kind), id_(id) {}

    Kind GetKind() const { return kind_; }
    int ID() const { return id_; }
    const std::vector<Connection*>& OutConnections() const { return outConnections_; }
    Task* GetTask() const { return task_.get(); }
    void SetTask(std::unique_ptr<Task> task) { task_ = std::move(task); }

    // Runs the node; its status and that of its outgoing connections follow.
    Status Execute(engine::Component* agent, Blackboard* blackboard);
    // Back to Resting, with everything below it.
    void Reset();

    std::string name;
    std::string tag;
    Status status = Status::Resting;

  private:
    friend class BehaviourGraph;
    Kind kind_;
    int id_;
    std::vector<Connection*> outConnections_;
    std::unique_ptr<Task> task_;
};

// Makes a task of a registered type name from its JSON object text; null for an unknown name.
using TaskFactory = std::function<std::unique_ptr<Task>(std::string_view json)>;

// A graph of behaviour-tree nodes with one prime (root) node.
class BehaviourGraph {
  public:
    virtual ~BehaviourGraph() = default;

    Node* AddNode(Node::Kind kind, int id);
    Connection* Connect(Node* source, Node* target);
    const std::vector<std::unique_ptr<Node>>& AllNodes() const { return nodes_; }
    Node* PrimeNode() const { return prime_; }
    void SetPrimeNode(Node* node) { prime_ = node; }
    Blackboard& GetBlackboard() { return blackboard_; }

    // Graph properties of a behaviour tree.
    virtual bool RequiresAgent() const { return true; }
    virtual bool RequiresPrimeNode() const { return true; }
    virtual bool IsTree() const { return true; }
    virtual bool AllowBlackboardOverrides() const { return true; }
    virtual bool CanAcceptVariableDrops() const { return false; }

    void StartGraph(engine::Component* agent);
    void UpdateGraph(float deltaSeconds);
    // Stops a running graph; `success` tells how it ended.
    void Stop(bool success);
    bool IsRunning() const { return running_; }
    // Set when the graph stopped: whether it reported success.
    std::optional<bool> StopResult() const { return stopResult_; }
    engine::Component* Agent() const { return agent_.Get(); }

    // Replaces the graph's nodes with those of the JSON form; false (error set) when malformed, leaving the
    // graph empty. Tasks are made by the factories registered for their "type".
    bool Deserialize(std::string_view json, std::string* error = nullptr);
    std::string Serialize() const;
    static void RegisterTask(std::string typeName, TaskFactory factory);

  protected:
    virtual void OnGraphStarted() {}
    virtual void OnGraphUpdate(float deltaSeconds) { (void)deltaSeconds; }
    // The record of derived data in the serialized form: written here, read back into the graph.
    virtual std::string WriteDerivedData() const { return {}; }
    virtual void ReadDerivedData(std::string_view json) { (void)json; }

  private:
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<std::unique_ptr<Connection>> connections_;
    Node* prime_ = nullptr;
    Blackboard blackboard_;
    engine::Ref<engine::Component> agent_;
    bool running_ = false;
    std::optional<bool> stopResult_;
};

// A component that owns a graph and updates it every frame while it runs.
class GraphOwner : public engine::Component {
  public:
    BehaviourGraph* Graph() const { return graph_.get(); }
    void SetGraph(std::unique_ptr<BehaviourGraph> graph) { graph_ = std::move(graph); }
    // Starts the graph with this component as its agent.
    void StartBehaviour();
    // One update of the running graph with the frame's scaled time.
    void UpdateBehaviour();

    void OnUpdate() override { UpdateBehaviour(); }

  private:
    std::unique_ptr<BehaviourGraph> graph_;
};

}  // namespace QV::Graph
