/*
 * Builds, runs and stores behaviour trees. A graph owns its nodes and connections, while nodes
 * hold plain pointers to their outgoing connections, so clearing the graph invalidates both.
 * Node::Execute walks down from a node and records a status on it and on the connections it used.
 * UpdateGraph does not run the nodes itself: it calls the OnGraphUpdate hook, empty in the base,
 * and an overriding graph decides what to execute. Task factories sit in one process-wide table
 * that Deserialize consults, so they must be registered before a graph is read.
 */
#include "frame/tools/graph/Graph.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include "engine/core/Time.h"

namespace QV::Graph {

namespace {

// Function-local, so the table exists on first use even when a registration runs during static
// initialisation. std::less<> lets Deserialize search it with a string_view without building a
// string.
std::map<std::string, TaskFactory, std::less<>>& Factories() {
    static std::map<std::string, TaskFactory, std::less<>> factories;
    return factories;
}

const char* KindName(Node::Kind kind) {
    switch (kind) {
        case Node::Kind::Sequencer:
            return "Sequencer";
        case Node::Kind::Selector:
            return "Selector";
        case Node::Kind::Action:
            return "Action";
        case Node::Kind::Condition:
            return "Condition";
    }
    return "Sequencer";
}

// Compares against KindName, so reading and writing share one spelling; the match is
// case-sensitive. A new kind has to be added to this list as well as to the switch above.
std::optional<Node::Kind> KindOf(std::string_view name) {
    for (Node::Kind kind :
         {Node::Kind::Sequencer, Node::Kind::Selector, Node::Kind::Action, Node::Kind::Condition}) {
        if (name == KindName(kind)) return kind;
    }
    return std::nullopt;
}

std::string Text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Returns false so that a caller can report and leave in one statement; a null error pointer just
// drops the text.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

// Keeps no position between calls: a composite starts again at its first child each time, even if
// a later child returned Running before. Recursion follows the connections, so they must not form
// a cycle.
Status Node::Execute(engine::Component* agent, Blackboard* blackboard) {
    Status result = Status::Success;
    switch (kind_) {
        case Kind::Sequencer:
        case Kind::Selector: {
            // stopOn is the child result that lets the loop go on; a different one ends it and
            // becomes the composite's result. A Sequencer whose children give Success, Running,
            // Failure returns Running and never reaches the third. Without children the result is
            // stopOn itself: Success for a Sequencer, Failure for a Selector.
            const Status stopOn = kind_ == Kind::Sequencer ? Status::Success : Status::Failure;
            result = stopOn;
            for (Connection* connection : outConnections_) {
                const Status child = connection->TargetNode()->Execute(agent, blackboard);
                // Children after the one that ended the loop are not visited, so their connections
                // keep the status of an earlier run.
                connection->status = child;
                if (child != stopOn) {
                    result = child;
                    break;
                }
            }
            break;
        }
        case Kind::Action: {
            auto* action = dynamic_cast<ActionTask*>(task_.get());
            // A missing task, or one of the wrong type, gives Optional. That differs from both
            // stopOn values, so it ends a parent Sequencer or Selector too.
            result = action != nullptr ? action->Execute(agent, blackboard) : Status::Optional;
            break;
        }
        case Kind::Condition: {
            auto* condition = dynamic_cast<ConditionTask*>(task_.get());
            result = condition == nullptr                  ? Status::Optional
                     : condition->Check(agent, blackboard) ? Status::Success
                                                           : Status::Failure;
            break;
        }
    }
    status = result;
    return result;
}

void Node::Reset() {
    status = Status::Resting;
    for (Connection* connection : outConnections_) {
        connection->status = Status::Resting;
        connection->TargetNode()->Reset();
    }
}

// The first node added becomes prime until SetPrimeNode or Deserialize chooses another. Nodes are
// held by unique_ptr, so the returned pointer survives growth of the vector.
Node* BehaviourGraph::AddNode(Node::Kind kind, int id) {
    nodes_.push_back(std::make_unique<Node>(kind, id));
    Node* node = nodes_.back().get();
    if (prime_ == nullptr) prime_ = node;
    return node;
}

// Appends to the source's list, so the order of Connect calls is the order in which its children
// run.
Connection* BehaviourGraph::Connect(Node* source, Node* target) {
    connections_.push_back(std::make_unique<Connection>(source, target));
    Connection* connection = connections_.back().get();
    source->outConnections_.push_back(connection);
    return connection;
}

void BehaviourGraph::StartGraph(engine::Component* agent) {
    agent_ = agent;
    // Set before the hook, so an OnGraphStarted override may already call Stop and have it take
    // effect.
    running_ = true;
    stopResult_.reset();
    OnGraphStarted();
}

void BehaviourGraph::UpdateGraph(float deltaSeconds) {
    if (running_) OnGraphUpdate(deltaSeconds);
}

void BehaviourGraph::Stop(bool success) {
    // A second Stop is ignored, which keeps the first reported result until the next StartGraph
    // clears it.
    if (!running_) return;
    running_ = false;
    stopResult_ = success;
}

// Registering a name again replaces its factory; tasks already made are unaffected.
void BehaviourGraph::RegisterTask(std::string typeName, TaskFactory factory) {
    Factories()[std::move(typeName)] = std::move(factory);
}

// Replaces structure only: the blackboard, agent and running state stay as they were.
bool BehaviourGraph::Deserialize(std::string_view json, std::string* error) {
    nodes_.clear();
    connections_.clear();
    prime_ = nullptr;
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) return Fail(error, "graph: malformed JSON object");
    const auto nodes = document.FindMember("nodes");
    if (nodes == document.MemberEnd() || !nodes->value.IsArray())
        return Fail(error, "graph: no \"nodes\" array");
    for (const rapidjson::Value& n : nodes->value.GetArray()) {
        if (!n.IsObject() || !n.HasMember("kind") || !n["kind"].IsString()) {
            nodes_.clear();
            return Fail(error, "graph: a node without a \"kind\"");
        }
        const std::optional<Node::Kind> kind = KindOf(n["kind"].GetString());
        if (!kind) {
            nodes_.clear();
            return Fail(error, std::string("graph: unknown node kind ") + n["kind"].GetString());
        }
        // A missing id defaults to the node's position, so a third node without one gets 2.
        // Connections and "prime" refer to positions, not to these ids.
        const int id =
            n.HasMember("id") && n["id"].IsInt() ? n["id"].GetInt() : static_cast<int>(nodes_.size());
        Node* node = AddNode(*kind, id);
        if (n.HasMember("name") && n["name"].IsString()) node->name = n["name"].GetString();
        if (n.HasMember("tag") && n["tag"].IsString()) node->tag = n["tag"].GetString();
        if (n.HasMember("task") && n["task"].IsObject() && n["task"].HasMember("type") &&
            n["task"]["type"].IsString()) {
            // An unregistered type is not an error: the node simply stays without a task. A
            // factory receives the whole "task" object as text, including "type".
            const auto factory = Factories().find(std::string_view(n["task"]["type"].GetString()));
            if (factory != Factories().end()) node->SetTask(factory->second(Text(n["task"])));
        }
    }
    // Undoes AddNode's automatic choice, so that an out-of-range "prime" such as -1 leaves the
    // graph without one. An absent "prime" means position 0.
    prime_ = nullptr;
    const auto prime = document.FindMember("prime");
    const int primeIndex = prime != document.MemberEnd() && prime->value.IsInt() ? prime->value.GetInt() : 0;
    if (primeIndex >= 0 && primeIndex < static_cast<int>(nodes_.size())) prime_ = nodes_[primeIndex].get();
    const auto connections = document.FindMember("connections");
    if (connections != document.MemberEnd() && connections->value.IsArray()) {
        for (const rapidjson::Value& c : connections->value.GetArray()) {
            // Type checks come before GetInt, which rapidjson permits only on integers. With three
            // nodes, positions 0 to 2 are accepted.
            const bool ok = c.IsObject() && c.HasMember("source") && c["source"].IsInt() &&
                            c.HasMember("target") && c["target"].IsInt() && c["source"].GetInt() >= 0 &&
                            c["target"].GetInt() >= 0 &&
                            c["source"].GetInt() < static_cast<int>(nodes_.size()) &&
                            c["target"].GetInt() < static_cast<int>(nodes_.size());
            if (!ok) {
                nodes_.clear();
                connections_.clear();
                prime_ = nullptr;
                return Fail(error, "graph: a connection between nodes that are not there");
            }
            Connect(nodes_[c["source"].GetInt()].get(), nodes_[c["target"].GetInt()].get());
        }
    }
    const auto derived = document.FindMember("derivedData");
    // Comes last, so an override of ReadDerivedData finds nodes, prime and connections already in
    // place.
    if (derived != document.MemberEnd() && derived->value.IsObject()) ReadDerivedData(Text(derived->value));
    return true;
}

std::string BehaviourGraph::Serialize() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Maps each node to its array position, the form in which Deserialize expects references.
    std::map<const Node*, int> index;
    for (size_t i = 0; i < nodes_.size(); ++i) index[nodes_[i].get()] = static_cast<int>(i);
    w.StartObject();
    w.Key("nodes");
    w.StartArray();
    for (const auto& node : nodes_) {
        w.StartObject();
        w.Key("id");
        w.Int(node->ID());
        w.Key("kind");
        w.String(KindName(node->GetKind()));
        w.Key("name");
        w.String(node->name.c_str());
        w.EndObject();
    }
    w.EndArray();
    w.Key("prime");
    w.Int(prime_ != nullptr ? index[prime_] : -1);
    w.Key("connections");
    w.StartArray();
    for (const auto& connection : connections_) {
        w.StartObject();
        w.Key("source");
        w.Int(index[connection->SourceNode()]);
        w.Key("target");
        w.Int(index[connection->TargetNode()]);
        w.EndObject();
    }
    w.EndArray();
    const std::string derived = WriteDerivedData();
    if (!derived.empty()) {
        w.Key("derivedData");
        // RawValue copies the text unchecked, so WriteDerivedData must return a complete JSON
        // object or an empty string, which omits the key.
        w.RawValue(derived.c_str(), derived.size(), rapidjson::kObjectType);
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void GraphOwner::StartBehaviour() {
    if (graph_) graph_->StartGraph(this);
}

void GraphOwner::UpdateBehaviour() {
    if (graph_ && graph_->IsRunning()) graph_->UpdateGraph(static_cast<float>(engine::Time::DeltaTime()));
}

}  // namespace QV::Graph
