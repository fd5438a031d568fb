/*
 * Converts node trees, given as JSON or as a live node, into plain records and builds new nodes
 * from those records as often as asked. Reading JSON checks the whole tree up front, component
 * fields included. Building runs in fixed stages: Grow makes the nodes, Fill places them and adds
 * components, SetFields reads the field values, and Activate comes last so that creation moments
 * see a finished tree. Fill and SetFields walk the records in the same order and match nodes and
 * components to them by index. Instantiate runs these stages in one call, taking a snapshot first
 * when the original is a live node.
 */
#include "engine/content/Template.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "engine/content/JsonSerializer.h"
#include "engine/content/NodeLinks.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// Deeper trees are refused: building recurses once per level.
constexpr int kMaxDepth = 128;

using detail::ComponentRecord;
using detail::NodeRecord;
using detail::RectRecord;

// Extends the path shown in error messages: "children" and "[0]" give "children[0]", and adding
// "components" gives "children[0].components". An empty path, as at the top node, yields the step
// alone.
std::string Join(const std::string& path, std::string_view step) {
    if (path.empty()) return std::string(step);
    if (step.starts_with('[')) return path + std::string(step);
    return path + "." + std::string(step);
}

// The result is false in every case, so a reader can report and leave in one return statement.
// error may be null, and then the message is dropped.
bool Fail(std::string* error, const std::string& path, std::string_view message) {
    if (error != nullptr) *error = path.empty() ? std::string(message) : path + ": " + std::string(message);
    return false;
}

// Reads an optional member with the serializer's conversions; a present member of the wrong type fails.
template <typename T>
bool ReadOptional(const rapidjson::Value& object, const char* key, T& out, const std::string& path,
                  std::string* error) {
    // An absent member leaves out untouched, so whatever default the caller put there stands.
    const json::Value* member = json::Find(object, key);
    if (member == nullptr) return true;
    std::string where;
    if (json::Converter<T>::Read(*member, out, &where)) return true;
    // Fail adds its own ": " after the path, so one at the start of the converter's message is cut
    // off first. With ": expected a number" under transform.position the result is
    // "transform.position: expected a number".
    return Fail(error, Join(path, key), where.starts_with(": ") ? where.substr(2) : where);
}

RectRecord DefaultRect() {
    const RectTransform probe(nullptr);  // the engine's own defaults, never attached
    // The values are matched to RectRecord's members by position, so this order and the one in
    // SnapshotNode must change together with the struct.
    return {probe.AnchorMin(), probe.AnchorMax(), probe.Pivot(), probe.AnchoredPosition(), probe.SizeDelta()};
}

// Resolves the type through the registry at load time, so building later needs no lookup and
// cannot meet an unknown name. Whether the component is enabled is not read from the JSON; the
// record keeps its initial value there.
bool ReadComponent(const json::Value& object, ComponentRecord& out, const std::string& path,
                   std::string* error) {
    if (!object.IsObject()) return Fail(error, path, "expected an object");
    const json::Value* type = json::Find(object, "type");
    if (type == nullptr || !type->IsString()) return Fail(error, path, "no component \"type\"");
    const std::string typeName(type->GetString(), type->GetStringLength());
    out.type = ComponentRegistry::Find(typeName);
    if (out.type == nullptr) return Fail(error, path, "unknown component type \"" + typeName + "\"");
    if (const json::Value* fields = json::Find(object, "fields")) {
        if (!fields->IsObject()) return Fail(error, Join(path, "fields"), "expected an object");
        // Kept as JSON text rather than as a reference into the document, because the record
        // outlives the document. The text is parsed anew for each component built from it.
        out.fields = json::Stringify(*fields);
    }
    // A trial read into a fresh instance, so a misfit fails the load instead of a later instantiation.
    std::unique_ptr<Component> probe = out.type->create();
    std::string where;
    if (!out.type->readFields(out.fields, *probe, &where))
        return Fail(error, Join(path, "fields"), "component \"" + typeName + "\": " + where);
    return true;
}

// Reads one node and recurses into its children, with path naming the current place for messages.
// A bad component in the first child is reported as, for instance, children[0].components[1]:
// unknown component type "X". On failure out is left partly filled, and FromValue then discards
// the whole template.
bool ReadNode(const json::Value& object, NodeRecord& out, const std::string& path, int depth,
              std::string* error) {
    // The top node has depth 0, so depth 128 still passes and 129 is refused. SnapshotNode applies
    // the same limit to live nodes.
    if (depth > kMaxDepth) return Fail(error, path, "node tree is nested too deeply");
    if (!object.IsObject()) return Fail(error, path, "expected a node object");
    const json::Value* name = json::Find(object, "name");
    if (name == nullptr || !name->IsString()) return Fail(error, path, "no node \"name\"");
    out.name.assign(name->GetString(), name->GetStringLength());
    if (!ReadOptional(object, "active", out.active, path, error)) return false;
    if (!ReadOptional(object, "layer", out.layer, path, error)) return false;
    if (!ReadOptional(object, "tag", out.tag, path, error)) return false;

    if (const json::Value* transform = json::Find(object, "transform")) {
        const std::string at = Join(path, "transform");
        if (!transform->IsObject()) return Fail(error, at, "expected an object");
        glm::vec3 euler{0.0f};
        if (!ReadOptional(*transform, "position", out.position, at, error) ||
            !ReadOptional(*transform, "euler", euler, at, error) ||
            !ReadOptional(*transform, "scale", out.scale, at, error))
            return false;
        // Set whenever a "transform" object is present: without "euler" the angles are zero.
        // Position and scale, in contrast, keep the record's own defaults when absent.
        out.rotation = Transform::FromEuler(euler);
    }
    if (const json::Value* rect = json::Find(object, "rect")) {
        const std::string at = Join(path, "rect");
        if (!rect->IsObject()) return Fail(error, at, "expected an object");
        // Starts from the engine's defaults, so a "rect" that gives only sizeDelta keeps the
        // default anchors, pivot and position. Even an empty "rect" object counts, because a
        // filled out.rect is what makes the node a rect node when built.
        RectRecord record = DefaultRect();
        if (!ReadOptional(*rect, "anchorMin", record.anchorMin, at, error) ||
            !ReadOptional(*rect, "anchorMax", record.anchorMax, at, error) ||
            !ReadOptional(*rect, "pivot", record.pivot, at, error) ||
            !ReadOptional(*rect, "anchoredPosition", record.anchoredPosition, at, error) ||
            !ReadOptional(*rect, "sizeDelta", record.sizeDelta, at, error))
            return false;
        out.rect = record;
    }
    if (const json::Value* components = json::Find(object, "components")) {
        const std::string at = Join(path, "components");
        if (!components->IsArray()) return Fail(error, at, "expected an array");
        for (rapidjson::SizeType i = 0; i < components->Size(); ++i) {
            // The reference stays valid during the call because ReadComponent adds nothing to
            // out.components.
            ComponentRecord& record = out.components.emplace_back();
            if (!ReadComponent((*components)[i], record, Join(at, "[" + std::to_string(i) + "]"), error))
                return false;
        }
    }
    if (const json::Value* children = json::Find(object, "children")) {
        const std::string at = Join(path, "children");
        if (!children->IsArray()) return Fail(error, at, "expected an array");
        for (rapidjson::SizeType i = 0; i < children->Size(); ++i) {
            // The recursion appends to the child's own list and not to this one, so the reference
            // is not invalidated while it is in use.
            NodeRecord& child = out.children.emplace_back();
            if (!ReadNode((*children)[i], child, Join(at, "[" + std::to_string(i) + "]"), depth + 1, error))
                return false;
        }
    }
    return true;
}

// Gives the readable C++ name for messages and falls back to the mangled one when demangling
// fails.
std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && readable != nullptr) ? readable : type.name();
    // __cxa_demangle allocates its result with malloc, so the caller must release it, after the
    // text was copied into name. On failure the pointer is null, which free accepts.
    std::free(readable);
    return name;
}

// The reverse of ReadNode: copies a live node and its subtree into records. Placement is stored as
// local values, so the top node's record is relative to the original's parent; Instantiate
// corrects for that where needed.
bool SnapshotNode(const Node& node, NodeRecord& out, int depth, std::string* error) {
    if (depth > kMaxDepth) return Fail(error, node.Name(), "node tree is nested too deeply");
    out.name = node.Name();
    out.active = node.ActiveSelf();
    out.layer = node.Layer();
    out.tag = node.Tag();
    const Transform& transform = node.GetTransform();
    out.position = transform.LocalPosition();
    out.rotation = transform.LocalRotation();
    out.scale = transform.LocalScale();
    // Of gives null for a plain node, and the record then stays without a rect.
    if (const RectTransform* rect = RectTransform::Of(&node))
        out.rect = RectRecord{rect->AnchorMin(), rect->AnchorMax(), rect->Pivot(), rect->AnchoredPosition(),
                              rect->SizeDelta()};
    for (const auto& component : node.Components()) {
        // Components and children already marked destroyed can still be in the lists until they
        // are removed; copying them would bring them back in the new tree.
        if (component->IsDestroyed()) continue;
        const Component& c = *component;
        const ComponentRegistry::Entry* entry = ComponentRegistry::FindFor(c);
        // An unregistered type fails the whole copy instead of being skipped, so a copy never
        // silently lacks a component.
        if (entry == nullptr)
            return Fail(error, node.Name(),
                        "component type " + TypeName(typeid(c)) + " is not registered and cannot be copied");
        out.components.push_back({entry, entry->writeFields(*component), component->Enabled()});
    }
    for (const Node* child : node.Children()) {
        if (child->IsDestroyed()) continue;
        if (!SnapshotNode(*child, out.children.emplace_back(), depth + 1, error)) return false;
    }
    return true;
}

void Place(Node& node, const NodeRecord& record) {
    Transform& transform = node.GetTransform();
    transform.SetLocalPosition(record.position);
    transform.SetLocalRotation(record.rotation);
    transform.SetLocalScale(record.scale);
    if (record.rect) {
        // Used without a null check: a node whose record has a rect was made by
        // RectTransform::CreateNode, in Grow or in BuildInactive.
        RectTransform* rect = RectTransform::Of(&node);
        rect->SetAnchorMin(record.rect->anchorMin);
        rect->SetAnchorMax(record.rect->anchorMax);
        rect->SetPivot(record.rect->pivot);
        rect->SetAnchoredPosition(record.rect->anchoredPosition);
        rect->SetSizeDelta(record.rect->sizeDelta);
    }
}

// Makes the nodes below node, inactive as the records say, before any component: links in component fields
// then find every node of the tree.
void Grow(Node& node, const NodeRecord& record) {
    for (const NodeRecord& childRecord : record.children) {
        Node* child = childRecord.rect ? RectTransform::CreateNode(childRecord.name, &node)
                                       : Node::Create(childRecord.name, &node);
        child->SetActive(childRecord.active);
        Grow(*child, childRecord);
    }
}

// Places the grown node and adds its components, then fills its children; the tree is inactive in the
// hierarchy throughout, so no creation moment runs yet. made gets the components in tree order.
void Fill(Node& node, const NodeRecord& record, std::vector<Component*>& made) {
    node.SetLayer(record.layer);
    node.SetTag(record.tag);
    Place(node, record);
    for (const ComponentRecord& c : record.components) {
        Component* component = node.AddComponentObject(c.type->create());
        component->SetEnabled(c.enabled);
        made.push_back(component);
    }
    // Pairs child i with record i, which holds because Grow made exactly one child per record in
    // this order. Anything that adds or reorders children between the stages would break the match
    // here and in SetFields.
    for (size_t i = 0; i < record.children.size(); ++i) Fill(*node.Children()[i], record.children[i], made);
}

// Sets the fields of the components Fill made, once every component of the tree exists, so links to
// components find theirs wherever they sit.
bool SetFields(const Node& node, const NodeRecord& record, const std::vector<Component*>& made, size_t& next,
               std::string* error) {
    for (const ComponentRecord& c : record.components) {
        std::string where;
        // next is shared by the whole recursion and advances once per component record. With
        // components A and B on the top node and C on its child, Fill leaves made as A, B, C and
        // this reads them at 0, 1 and 2. Changing the walk in one of the two functions alone would
        // put fields into the wrong component.
        if (!c.type->readFields(c.fields, *made[next++], &where))
            return Fail(error, node.Name(), "component \"" + c.type->name + "\": " + where);
    }
    for (size_t i = 0; i < record.children.size(); ++i)
        if (!SetFields(*node.Children()[i], record.children[i], made, next, error)) return false;
    return true;
}

}  // namespace

std::shared_ptr<Template> Template::Parse(std::string_view text, std::string name, std::string* error) {
    rapidjson::Document document;
    if (!json::Parse(text, document, error)) return nullptr;
    // The document may end with this call, since the records hold copies of the names and the
    // fields as text.
    return FromValue(document, std::move(name), error);
}

std::shared_ptr<Template> Template::FromValue(const rapidjson::Value& tree, std::string name,
                                              std::string* error) {
    std::shared_ptr<Template> result(new Template(std::move(name)));
    if (!ReadNode(tree, result->root_, "", 0, error)) return nullptr;
    return result;
}

std::shared_ptr<Template> Template::FromNode(const Node& node, std::string* error) {
    std::shared_ptr<Template> result(new Template(node.Name()));
    // Must be alive while SnapshotNode writes the component fields. It is given the template's
    // assets_, which BuildInactive hands back to its own scope when the fields are read again.
    const NodeLinkScope links(&node, nullptr, &result->assets_);
    if (!SnapshotNode(node, result->root_, 0, error)) return nullptr;
    return result;
}

// Returns the finished tree still inactive, so the caller can place it or stamp it before calling
// Activate. topName replaces the recorded name of the top node only. On failure the result is
// null, error is set, and parent was never touched.
Node* Template::BuildInactive(Node* parent, bool keepWorld, std::string topName, std::string* error) const {
    Node* top = root_.rect ? RectTransform::CreateNode(std::move(topName)) : Node::Create(std::move(topName));
    // Has to come before the first component is added: children marked active stay inactive in the
    // hierarchy only because the top is.
    top->SetActive(false);
    Grow(*top, root_);
    // Opened once Grow has made all nodes and kept through SetFields, which is where the fields
    // are read.
    const NodeLinkScope links(top, &assets_);
    std::vector<Component*> made;
    Fill(*top, root_, made);
    size_t next = 0;
    if (!SetFields(*top, root_, made, next, error)) {
        // Nothing was created yet (the tree is inactive), so this runs no moment.
        DestroyImmediate(top);
        return nullptr;
    }
    // Attached last, so a build that fails never shows up under the parent.
    if (parent != nullptr) top->SetParent(parent, keepWorld);
    return top;
}

// Applies the recorded active flag that BuildInactive held back. A top node recorded as inactive
// stays inactive.
void Template::Activate(Node* top) const {
    top->SetActive(root_.active);
}

// The parent is set inside BuildInactive, before activation, so creation moments already see the
// node in its final place.
Node* Instantiate(const Template& original, Node* parent, bool keepWorld) {
    std::string error;
    Node* top = original.BuildInactive(parent, keepWorld, original.Root().name + "(Clone)", &error);
    if (top == nullptr) {
        Log::Error("Instantiate: cannot build template '" + original.Name() + "': " + error);
        return nullptr;
    }
    original.Activate(top);
    return top;
}

Node* Instantiate(const Node& original, Node* parent, bool keepWorld) {
    std::string error;
    const std::shared_ptr<Template> copy = Template::FromNode(original, &error);
    // Built without a parent even if one was given, so the placement can be corrected first. If
    // the snapshot failed, copy is null and error already holds the reason.
    Node* top = copy ? copy->BuildInactive(nullptr, false, original.Name() + "(Clone)", &error) : nullptr;
    if (top == nullptr) {
        Log::Error("Instantiate: cannot copy node '" + original.Name() + "': " + error);
        return nullptr;
    }
    Transform& transform = top->GetTransform();
    // The copy starts with the original's local values. Take an original at local x 2 under a
    // parent at x 10, both unrotated and unscaled. Without a new parent, or with keepWorld, the
    // copy must stand at world x 12, so the world values are written. With a new parent at x 5 and
    // no keepWorld it keeps local x 2 and ends at world x 7. An original without a parent needs no
    // correction, as its local values are its world values.
    if (original.Parent() != nullptr && (parent == nullptr || keepWorld)) {
        // Built at the root, where local placement is world placement.
        const Transform& from = original.GetTransform();
        transform.SetLocalPosition(from.Position());
        transform.SetLocalRotation(from.Rotation());
        transform.SetLocalScale(from.LossyScale());
    }
    // Comes after the correction, because keepWorld preserves the world placement the copy has at
    // this moment.
    if (parent != nullptr) top->SetParent(parent, keepWorld);
    copy->Activate(top);
    return top;
}

}  // namespace engine
