/*
 * Runs a behaviour tree at a chosen interval, reports changes of its root status, and offers a
 * view whose statuses are set by hand. In normal running, graph updates reach OnGraphUpdate, which
 * calls Tick when the interval has elapsed; Tick evaluates the prime node and notifies the
 * handlers shared by all trees. The debugger instead builds its tree from JSON with evaluation
 * off, gives it to an owner component, and keeps raw node and connection pointers for the status
 * setters. CreateGraph registers the task types before deserializing, since the JSON may name
 * them.
 */
#include "frame/tools/bt/BTLuaBehaviourTree.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <mutex>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Node.h"

using QV::Graph::Status;

namespace {

// Keyed by id, so handlers run in the order in which they were added.
std::map<int, BTLuaBehaviourTree::RootStatusHandler>& RootStatusHandlers() {
    static std::map<int, BTLuaBehaviourTree::RootStatusHandler> handlers;
    return handlers;
}

// "args": {"key": ["a", "b"]}
std::map<std::string, std::vector<std::string>> ReadArgs(const rapidjson::Value& task) {
    // Tolerant of odd shapes: {"a": ["x", 1], "b": 3} yields a with just "x" and b with an empty
    // list, because the key is entered before its value is checked.
    std::map<std::string, std::vector<std::string>> args;
    const auto it = task.FindMember("args");
    if (it == task.MemberEnd() || !it->value.IsObject()) return args;
    for (const auto& entry : it->value.GetObject()) {
        std::vector<std::string>& values = args[entry.name.GetString()];
        if (!entry.value.IsArray()) continue;
        for (const auto& v : entry.value.GetArray()) {
            if (v.IsString()) values.emplace_back(v.GetString(), v.GetStringLength());
        }
    }
    return args;
}

// A missing key and a value that is not a string both give an empty string.
std::string ReadString(const rapidjson::Value& task, const char* key) {
    const auto it = task.FindMember(key);
    return it != task.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString())
                                                          : std::string();
}

}  // namespace

int BTLuaBehaviourTree::AddRootStatusChanged(RootStatusHandler handler) {
    // Ids count up from 1 and are not reused after a removal, so a stale id does not hit a newer
    // handler.
    static int nextId = 0;
    RootStatusHandlers()[++nextId] = std::move(handler);
    return nextId;
}

void BTLuaBehaviourTree::RemoveRootStatusChanged(int id) {
    RootStatusHandlers().erase(id);
}

Status BTLuaBehaviourTree::Tick(engine::Component* agent, QV::Graph::Blackboard* blackboard) {
    QV::Graph::Node* prime = PrimeNode();
    if (prime == nullptr) return _rootStatus;
    // A Running tree resumes where it stood; any other status means the last pass ended, so the
    // next one starts afresh.
    if (_rootStatus != Status::Running) prime->Reset();
    const Status status = prime->Execute(agent, blackboard);
    // Handlers hear of changes, not of evaluations: two successes in a row notify once.
    if (status != _rootStatus) {
        // Stored before the handlers run, so one that reads rootStatus() sees the new value.
        _rootStatus = status;
        // A copy: a handler may add or remove handlers.
        const auto handlers = RootStatusHandlers();
        // Because of the copy, a handler removed during this pass is still called in it, and one
        // added waits for the next change.
        for (const auto& [id, handler] : handlers) handler(*this, status);
    }
    return status;
}

void BTLuaBehaviourTree::OnGraphStarted() {
    // Starts the counter full, so the first update evaluates at once instead of waiting an
    // interval.
    intervalCounter = updateInterval;
    if (PrimeNode() != nullptr) _rootStatus = PrimeNode()->status;
}

void BTLuaBehaviourTree::OnGraphUpdate(float deltaSeconds) {
    if (intervalCounter >= updateInterval) {
        // Restarts from zero and drops the overshoot. With an interval of 0.5 and steps of 0.2 the
        // counter reads 0.2, 0.4, 0.6 after the updates, so every third update evaluates.
        intervalCounter = 0.0f;
        // With enableRun off the counter still cycles, but nothing is evaluated and the statuses
        // stay as set from outside.
        if (enableRun) {
            const Status status = Tick(Agent(), &GetBlackboard());
            // A tree that does not repeat stops at its first finished pass, telling Stop whether
            // it succeeded.
            if (status != Status::Running && !repeat) {
                Stop(_rootStatus == Status::Success);
                return;
            }
        }
    }
    if (updateInterval > 0.0f) intervalCounter += deltaSeconds;
}

std::string BTLuaBehaviourTree::WriteDerivedData() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("type");
    w.String("DerivedSerializationData");
    w.Key("repeat");
    w.Bool(repeat);
    w.Key("updateInterval");
    w.Double(updateInterval);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void BTLuaBehaviourTree::ReadDerivedData(std::string_view json) {
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    // The object test must come before ReadString, which looks up a member. Text without the type
    // mark that WriteDerivedData puts in leaves both settings untouched, as does a field of the
    // wrong type below.
    if (d.HasParseError() || !d.IsObject() || ReadString(d, "type") != "DerivedSerializationData") return;
    if (d.HasMember("repeat") && d["repeat"].IsBool()) repeat = d["repeat"].GetBool();
    if (d.HasMember("updateInterval") && d["updateInterval"].IsNumber())
        updateInterval = static_cast<float>(d["updateInterval"].GetDouble());
}

bool BTLuaBehaviourTreeOwner::repeat() const {
    const BTLuaBehaviourTree* tree = Tree();
    return tree == nullptr || tree->repeat;
}

void BTLuaBehaviourTreeOwner::SetRepeat(bool value) {
    if (BTLuaBehaviourTree* tree = Tree()) tree->repeat = value;
}

float BTLuaBehaviourTreeOwner::updateInterval() const {
    const BTLuaBehaviourTree* tree = Tree();
    return tree == nullptr ? 0.0f : tree->updateInterval;
}

void BTLuaBehaviourTreeOwner::SetUpdateInterval(float seconds) {
    if (BTLuaBehaviourTree* tree = Tree()) tree->updateInterval = seconds;
}

Status BTLuaBehaviourTreeOwner::rootStatus() const {
    const BTLuaBehaviourTree* tree = Tree();
    return tree == nullptr ? Status::Resting : tree->rootStatus();
}

Status BTLuaBehaviourTreeOwner::Tick() {
    BTLuaBehaviourTree* tree = Tree();
    if (tree == nullptr) return Status::Resting;
    UpdateBehaviour();
    // Read from the tree, since an update inside the interval evaluates nothing and the earlier
    // status then still holds.
    return tree->rootStatus();
}

void BTLuaBehaviourTreeOwner::OnCreate() {
    engine::Log::Info("[BTLuaBehaviourTreeOwner:Awake]");
}
void BTLuaBehaviourTreeOwner::OnStart() {
    engine::Log::Info("[BTLuaBehaviourTreeOwner:Initialize]");
}

void BTLuaAction::SetLuaCls(BTLuaActionParam param) {
    // Stored first, so the listener finds the new value in the task it is given.
    luaCls_ = std::move(param);
    if (onLuaClsChanged) onLuaClsChanged(*this);
}

Status BTLuaAction::Execute(engine::Component*, QV::Graph::Blackboard*) {
    engine::Log::Info("[BTLuaAction:OnExecute] luaCls: " + luaCls_.cls);
    return Status::Success;
}

bool BTLuaCondition::Check(engine::Component*, QV::Graph::Blackboard* blackboard) {
    engine::Log::Info("[BTLuaCondition:OnCheck] luaCls: " + luaCls.Get(blackboard).cls);
    return true;
}

void RegisterBTLuaTasks() {
    static std::once_flag once;
    // CreateGraph comes through here on each rebuild; the flag makes later calls do nothing.
    std::call_once(once, [] {
        QV::Graph::BehaviourGraph::RegisterTask(std::string(BTLuaAction::kTypeName),
                                                [](std::string_view json) {
                                                    rapidjson::Document d;
                                                    d.Parse(json.data(), json.size());
                                                    auto task = std::make_unique<BTLuaAction>();
                                                    task->name = ReadString(d, "name");
                                                    task->SetLuaCls({ReadString(d, "cls"), ReadArgs(d)});
                                                    return std::unique_ptr<QV::Graph::Task>(std::move(task));
                                                });
        QV::Graph::BehaviourGraph::RegisterTask(std::string(BTLuaCondition::kTypeName),
                                                [](std::string_view json) {
                                                    rapidjson::Document d;
                                                    d.Parse(json.data(), json.size());
                                                    auto task = std::make_unique<BTLuaCondition>();
                                                    task->name = ReadString(d, "name");
                                                    // The condition's parameter takes both a blackboard
                                                    // variable name and a literal value; Check reads it
                                                    // through the blackboard, while Info shows the
                                                    // literal.
                                                    task->luaCls.name = ReadString(d, "variable");
                                                    task->luaCls.value = {ReadString(d, "cls"), ReadArgs(d)};
                                                    return std::unique_ptr<QV::Graph::Task>(std::move(task));
                                                });
    });
}

void BTLuaDebugger::OnCreate() {
    // An owner set beforehand wins, then one already on this node; a new one is added as the last
    // resort.
    if (!bTLuaOwner) {
        BTLuaBehaviourTreeOwner* owner = GetNode()->GetComponent<BTLuaBehaviourTreeOwner>();
        if (owner == nullptr) owner = GetNode()->AddComponent<BTLuaBehaviourTreeOwner>();
        bTLuaOwner = owner;
    }
    // The asset's text replaces any m_jsonData. Without an asset no graph is built until
    // SetJsonData or CreateGraph is called.
    if (btJson) {
        m_jsonData = std::string(btJson->Text());
        CreateGraph();
    }
}

void BTLuaDebugger::SetJsonData(std::string json) {
    m_jsonData = std::move(json);
    CreateGraph();
}

void BTLuaDebugger::CreateGraph() {
    // These hold raw pointers into the previous graph, so they are emptied before that graph is
    // replaced.
    m_allNodes.clear();
    m_allNodeConnections.clear();
    RegisterBTLuaTasks();
    auto tree = std::make_unique<BTLuaBehaviourTree>();
    std::string error;
    if (!tree->Deserialize(m_jsonData, &error)) engine::Log::Error("[BTLuaDebugger:CreateGraph] " + error);
    tree->enableRun = false;  // the statuses come from outside
    // Taken before the move below empties the unique_ptr; the nodes are still needed afterwards.
    BTLuaBehaviourTree* graph = tree.get();
    BTLuaBehaviourTreeOwner* owner = bTLuaOwner.Get();
    if (owner == nullptr) return;
    owner->SetGraph(std::move(tree));
    owner->StartBehaviour();
    // The position in AllNodes() becomes the nodeId that the status setters take.
    for (const auto& node : graph->AllNodes()) {
        m_allNodes.push_back(node.get());
        m_allNodeConnections[node.get()] = node->OutConnections();
    }
}

void BTLuaDebugger::SetNodeStatus(int nodeId, Status status) {
    if (nodeId < 0 || nodeId >= static_cast<int>(m_allNodes.size())) return;
    m_allNodes[static_cast<size_t>(nodeId)]->status = status;
}

void BTLuaDebugger::SetConnectionStatus(int nodeId, int targetId, Status status) {
    if (QV::Graph::Connection* connection = FindConnection(nodeId, targetId)) connection->status = status;
}

QV::Graph::Connection* BTLuaDebugger::FindConnection(int nodeId, int targetId) const {
    // nodeId is a position in m_allNodes, whereas targetId is compared with the target's own ID().
    // If two connections lead to the same target, the first is returned.
    if (nodeId < 0 || nodeId >= static_cast<int>(m_allNodes.size())) return nullptr;
    const auto it = m_allNodeConnections.find(m_allNodes[static_cast<size_t>(nodeId)]);
    if (it == m_allNodeConnections.end()) return nullptr;
    for (QV::Graph::Connection* connection : it->second) {
        if (connection->TargetNode()->ID() == targetId) return connection;
    }
    return nullptr;
}
