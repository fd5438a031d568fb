// How scripts see the transform and object helpers: TransformExtension and GameObjectExtension as methods of
// engine objects (`t:SetPositionX(5)`, vectors as float arrays), and the static helpers QV.Utils,
// QV.GameObjectUtil, QV.TimeScaleManager and QV.LuaUtils, with the scene proxies GameObjectUtil finds.
// Transforms cross as their nodes.
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"
#include "frame/objects/GameObjectUtil.h"
#include "frame/objects/LuaUtils.h"
#include "frame/objects/SceneProxy.h"
#include "frame/objects/TimeScaleManager.h"
#include "frame/objects/TransformExtension.h"
#include "frame/objects/Utils.h"

namespace QV {

namespace {

using TE = TransformExtension;
using engine::Node;
using engine::Transform;

// One script argument that may be a number, an array of numbers or an engine object.
struct AnyArg {
    // Stays empty unless the argument is a Lua number, so a passed 0 is told apart from no number.
    std::optional<float> number;
    std::vector<float> numbers;
    Node* node = nullptr;
};

}  // namespace
}  // namespace QV

// Lets the binder read an AnyArg from the Lua stack. It has to stand outside QV and before
// WrapNodeHelpers: a template must be specialised in an enclosing namespace, ahead of the first
// use that would instantiate the general one.
template <>
struct binding::Stack<QV::AnyArg> {
    // Chooses by the exact Lua type, so a numeric string such as "5" is not converted and goes to
    // the object branch. At most one of the three fields ends up filled; an empty table fills
    // none.
    static QV::AnyArg Get(lua_State* L, int index) {
        QV::AnyArg arg;
        if (lua_type(L, index) == LUA_TNUMBER)
            arg.number = Stack<float>::Get(L, index);
        else if (lua_type(L, index) == LUA_TTABLE)
            arg.numbers = Stack<std::vector<float>>::Get(L, index);
        else
            arg.node = Stack<engine::Node*>::Get(L, index);
        return arg;
    }
};

namespace QV {
namespace {

// Adapts a TransformExtension setter to a node, since scripts hold nodes and not transforms. F is
// a template argument, so each instantiation is a plain function whose address the binder can
// take: with Set1<&TE::SetPositionX>, node:SetPositionX(5) calls TE::SetPositionX on the node's
// transform with 5.
template <void (*F)(Transform&, float)>
void Set1(Node& n, float v) {
    F(n.GetTransform(), v);
}
template <void (*F)(Transform&, float, float, float)>
void Set3(Node& n, float x, float y, float z) {
    F(n.GetTransform(), x, y, z);
}
template <float (*F)(const Transform&)>
float Get1(const Node& n) {
    return F(n.GetTransform());
}
template <glm::vec3 (*F)(const Transform&)>
glm::vec3 GetV(const Node& n) {
    return F(n.GetTransform());
}

// Uses the first three entries and ignores the rest: {1, 2, 3, 4} gives (1, 2, 3), while {1, 2}
// throws. An empty array throws too, which is how SetPositionAny rejects an object argument.
glm::vec3 Vec3Of(const std::vector<float>& v) {
    if (v.size() < 3) throw std::invalid_argument("a vector of 3 numbers expected");
    return {v[0], v[1], v[2]};
}

// Takes either (x, y, z) or ({x, y, z}). In the number form a missing y or z becomes 0 and not the
// current coordinate, so SetPosition(5) moves the node to (5, 0, 0). In the array form y and z are
// ignored.
void SetPositionAny(Node& n, AnyArg a, std::optional<float> y, std::optional<float> z, bool local) {
    Transform& t = n.GetTransform();
    glm::vec3 p;
    if (a.number)
        p = {*a.number, y.value_or(0.0f), z.value_or(0.0f)};
    else
        p = Vec3Of(a.numbers);
    local ? TE::SetLocalPosition(t, p) : TE::SetPosition(t, p);
}

// Euler angles (3 numbers), quaternion components (4 numbers), a quaternion array, or a source object.
void SetRotationAny(Node& n, AnyArg a, std::optional<float> y, std::optional<float> z, std::optional<float> w,
                    bool local) {
    // The form is chosen in order: number, non-empty array, object. An empty table fills no field,
    // so it falls through to the last check and throws there.
    Transform& t = n.GetTransform();
    if (a.number) {
        // The fourth number alone decides the meaning: SetRotation(0, 90, 0) gives Euler angles,
        // SetRotation(0, 0, 0, 1) the identity quaternion.
        if (w) {
            // glm's constructor takes w first, while scripts pass x, y, z, w, hence the
            // reordering.
            glm::quat q(*w, *a.number, y.value_or(0.0f), z.value_or(0.0f));
            local ? TE::SetLocalRotation(t, q) : TE::SetRotation(t, q);
        } else {
            local ? TE::SetLocalRotation(t, *a.number, y.value_or(0.0f), z.value_or(0.0f))
                  : TE::SetRotation(t, *a.number, y.value_or(0.0f), z.value_or(0.0f));
        }
        return;
    }
    if (!a.numbers.empty()) {
        // An array is not read as Euler angles, so {0, 90, 0} throws instead of turning the node.
        if (a.numbers.size() < 4) throw std::invalid_argument("a quaternion of 4 numbers expected");
        // Reordered as above: {0, 0, 0.7071, 0.7071} becomes w = 0.7071 and z = 0.7071, a quarter
        // turn about Z.
        const glm::quat q(a.numbers[3], a.numbers[0], a.numbers[1], a.numbers[2]);
        local ? TE::SetLocalRotation(t, q) : TE::SetRotation(t, q);
        return;
    }
    if (a.node == nullptr) throw std::invalid_argument("a rotation source expected");
    local ? TE::SetLocalRotation(t, a.node->GetTransform()) : TE::SetRotation(t, a.node->GetTransform());
}

// A captured texture belongs to the script that asked for it. A holder of the texture is stored under the
// texture's handle in a table with weak keys: it lives while the script keeps the handle, and the texture is
// freed with the holder (at the latest when the interpreter closes).
const char kCaptureKeepKey = 0;  // its address keys the keep table in the registry
constexpr const char* kCaptureHolderMeta = "QV.Utils.CaptureHolder";
using HeldTexture = std::shared_ptr<engine::Texture>;

// Finalizer of a holder. Lua frees a userdata block without running C++ destructors, so the
// shared_ptr has to be reset here or its reference would never be given up. The type check makes a
// call on another value do nothing, and a second call finds an empty pointer.
int ReleaseHeldTexture(lua_State* L) {
    if (auto* held = static_cast<HeldTexture*>(luaL_testudata(L, 1, kCaptureHolderMeta))) held->reset();
    return 0;
}

// Has to run before the first Capture, since PushCapture takes both the keep table and the holder
// metatable from the registry.
void MakeCaptureKeep(lua_State* L) {
    lua_createtable(L, 0, 0);
    // This metatable's __mode of "k" makes the keys weak: an entry goes once nothing else refers
    // to the handle. The holder has no Lua reference back to the handle, so it can't keep its own
    // key alive.
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kCaptureKeepKey);
    luaL_newmetatable(L, kCaptureHolderMeta);
    // __gc must be in place before a holder gets this metatable: Lua marks an object for
    // finalization only if the field is already there when the metatable is set.
    lua_pushcfunction(L, &ReleaseHeldTexture);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
}

// Pushes the capture's handle (nil for a size no texture can have) and keeps its texture; false, with the
// message pushed, for wrong arguments.
bool PushCapture(lua_State* L) {
    // Turns C++ exceptions into a message on the stack, so they don't cross Lua's call frames.
    // CaptureForScript raises the Lua error only after the locals here are destroyed, as lua_error
    // may jump past destructors.
    try {
        const auto cameras = binding::Stack<std::vector<engine::Camera*>>::Get(L, 1);
        const glm::vec4 r = binding::Stack<glm::vec4>::Get(L, 2);  // {x, y, width, height}
        HeldTexture texture = Utils::Capture(cameras, engine::Rect{r.x, r.y, r.z, r.w});
        if (!texture) {
            lua_pushnil(L);
            return true;
        }
        luaL_checkstack(L, 4, nullptr);
        // Has to come before the move below, which empties `texture`. Push gets a bare pointer, so
        // ownership is stored separately in the holder.
        binding::Stack<engine::Texture*>::Push(L, texture.get());
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kCaptureKeepKey);
        lua_pushvalue(L, -2);
        // Builds the shared_ptr inside the userdata's own memory and moves the ownership in. The
        // metatable is set only afterwards, so the finalizer can't meet an unconstructed pointer.
        new (lua_newuserdatauv(L, sizeof(HeldTexture), 0)) HeldTexture(std::move(texture));
        luaL_setmetatable(L, kCaptureHolderMeta);
        lua_rawset(L, -3);
        // Drops the keep table, which leaves the handle on top as the result.
        lua_pop(L, 1);
        return true;
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        return false;
    }
}

// Capture(cameras, rect): cameras as a list, rect as {x, y, width, height}.
int CaptureForScript(lua_State* L) {
    if (!PushCapture(L)) return lua_error(L);  // raised here, where no C++ object is alive
    return 1;
}

// Binds the transform helpers as methods of a node. The quoted names are what scripts look up at
// run time, so a changed spelling breaks them without a compile error. Plain setters and getters
// go through the adapters above; lambdas serve where arguments are optional or of mixed kind, or
// where no adapter has the right signature.
void WrapNodeHelpers(binding::LuaEnv& env) {
    binding::ClassBinder<Node>(env, "engine.Node")
        .Method("SetPosition", [](Node& n, AnyArg a, std::optional<float> y,
                                  std::optional<float> z) { SetPositionAny(n, std::move(a), y, z, false); })
        .Method("GetPosition", &GetV<&TE::GetPosition>)
        .Method("GetPositionX", &Get1<&TE::GetPositionX>)
        .Method("GetPositionY", &Get1<&TE::GetPositionY>)
        .Method("GetPositionZ", &Get1<&TE::GetPositionZ>)
        .Method("SetPositionX", &Set1<&TE::SetPositionX>)
        .Method("SetPositionY", &Set1<&TE::SetPositionY>)
        .Method("SetPositionZ", &Set1<&TE::SetPositionZ>)
        .Method("SetPositionDelta", &Set3<&TE::SetPositionDelta>)
        .Method("SetPositionDeltaX", &Set1<&TE::SetPositionDeltaX>)
        .Method("SetPositionDeltaY", &Set1<&TE::SetPositionDeltaY>)
        .Method("SetPositionDeltaZ", &Set1<&TE::SetPositionDeltaZ>)
        .Method("SetLocalPosition",
                [](Node& n, AnyArg a, std::optional<float> y, std::optional<float> z) {
                    SetPositionAny(n, std::move(a), y, z, true);
                })
        .Method("GetLocalPosition", &GetV<&TE::GetLocalPosition>)
        .Method("GetLoacalPositionX", &Get1<&TE::GetLoacalPositionX>)
        .Method("GetLoacalPositionY", &Get1<&TE::GetLoacalPositionY>)
        .Method("GetLoacalPositionZ", &Get1<&TE::GetLoacalPositionZ>)
        .Method("SetLocalPositionX", &Set1<&TE::SetLocalPositionX>)
        .Method("SetLocalPositionY", &Set1<&TE::SetLocalPositionY>)
        .Method("SetLocalPositionZ", &Set1<&TE::SetLocalPositionZ>)
        .Method("SetLocalPositionDelta", &Set3<&TE::SetLocalPositionDelta>)
        .Method("SetLocalPositionDeltaX", &Set1<&TE::SetLocalPositionDeltaX>)
        .Method("SetLocalPositionDeltaY", &Set1<&TE::SetLocalPositionDeltaY>)
        .Method("SetLocalPositionDeltaZ", &Set1<&TE::SetLocalPositionDeltaZ>)
        .Method("SetRotation",
                [](Node& n, AnyArg a, std::optional<float> y, std::optional<float> z,
                   std::optional<float> w) { SetRotationAny(n, std::move(a), y, z, w, false); })
        .Method("SetQuaternion", [](Node& n, float x, float y, float z,
                                    float w) { TE::SetQuaternion(n.GetTransform(), x, y, z, w); })
        .Method("GetRotation", &GetV<&TE::GetRotation>)
        .Method("GetQuaternionParam", [](const Node& n) { return TE::GetQuaternionParam(n.GetTransform()); })
        .Method("SetRotationX", &Set1<&TE::SetRotationX>)
        .Method("SetRotationY", &Set1<&TE::SetRotationY>)
        .Method("SetRotationZ", &Set1<&TE::SetRotationZ>)
        .Method("SetRotationDelta", &Set3<&TE::SetRotationDelta>)
        .Method("SetRotationDeltaX", &Set1<&TE::SetRotationDeltaX>)
        .Method("SetRotationDeltaY", &Set1<&TE::SetRotationDeltaY>)
        .Method("SetRotationDeltaZ", &Set1<&TE::SetRotationDeltaZ>)
        .Method("SetLocalRotation",
                [](Node& n, AnyArg a, std::optional<float> y, std::optional<float> z,
                   std::optional<float> w) { SetRotationAny(n, std::move(a), y, z, w, true); })
        .Method("SetLocalQuaternion", [](Node& n, float x, float y, float z,
                                         float w) { TE::SetLocalQuaternion(n.GetTransform(), x, y, z, w); })
        .Method("GetLocalRotation", &GetV<&TE::GetLocalRotation>)
        .Method("GetLocalQuaternionParam",
                [](const Node& n) { return TE::GetLocalQuaternionParam(n.GetTransform()); })
        .Method("SetLocalRotationX", &Set1<&TE::SetLocalRotationX>)
        .Method("SetLocalRotationY", &Set1<&TE::SetLocalRotationY>)
        .Method("SetLocalRotationZ", &Set1<&TE::SetLocalRotationZ>)
        .Method("SetLocalRotationDelta", &Set3<&TE::SetLocalRotationDelta>)
        .Method("SetLocalRotationDeltaX", &Set1<&TE::SetLocalRotationDeltaX>)
        .Method("SetLocalRotationDeltaY", &Set1<&TE::SetLocalRotationDeltaY>)
        .Method("SetLocalRotationDeltaZ", &Set1<&TE::SetLocalRotationDeltaZ>)
        .Method("SetScale", &Set3<&TE::SetScale>)
        .Method("GetScale", &GetV<&TE::GetScale>)
        .Method("SetScaleX", &Set1<&TE::SetScaleX>)
        .Method("SetScaleY", &Set1<&TE::SetScaleY>)
        .Method("SetScaleZ", &Set1<&TE::SetScaleZ>)
        .Method("GetTransformPoint", [](const Node& n, float x, float y,
                                        float z) { return TE::GetTransformPoint(n.GetTransform(), x, y, z); })
        .Method("SetForward", &Set3<&TE::SetForward>)
        .Method("GetForward", &GetV<&TE::GetForward>);
}

// The four world-space corners of a node's rectangle; none for a node without one.
std::vector<glm::vec3> WorldCornersOf(Node* node) {
    return Utils::GetWorldCorners(engine::RectTransform::Of(node));
}

void WrapStaticHelpers(binding::LuaEnv& env) {
    binding::ClassBinder<SceneProxy>(env, "QV.NR.SceneProxy").Property("sceneName", &SceneProxy::sceneName);
    binding::ClassBinder<Utils>(env, "QV.Utils")
        .StaticFunction("ToHash", [](std::string_view s) { return Utils::ToHash(s); })
        .StaticFunction("HexToColor", &Utils::HexToColor)
        .StaticFunction("CreateHexCellList", [] { return std::vector<int>(); })
        .StaticFunction("RaycastScene", &Utils::RaycastScene)
        .StaticFunction("RaycastSceneWithLayer", &Utils::RaycastSceneWithLayer)
        .StaticFunction("GetMinsTimeStrWithoutDay", &Utils::GetMinsTimeStrWithoutDay)
        .StaticFunction("GetWorldCorners", &WorldCornersOf)
        .StaticFunction("DecimalToDouble", [](double value) { return value; })
        .StaticFunction("DecimalToLong", [](double value) { return static_cast<int64_t>(value); });
    {
        // Capture is added by hand, as it works on the lua_State itself to read its arguments and
        // store its holder. This has to follow the QV.Utils binding, which makes the table looked
        // up below.
        lua_State* L = env.State();
        binding::detail::CallScope scope(env.SharedState().get());
        MakeCaptureKeep(L);
        lua_getglobal(L, "QV");
        lua_getfield(L, -1, "Utils");
        lua_pushcfunction(L, &CaptureForScript);
        lua_setfield(L, -2, "Capture");
        lua_pop(L, 2);
    }
    binding::ClassBinder<GameObjectUtil>(env, "QV.GameObjectUtil")
        .StaticFunction("DestroyGameObjectChildren", &GameObjectUtil::DestroyGameObjectChildren)
        .StaticFunction("DFSFindObject",
                        [](Node* parent, std::string_view name) {
                            // A null node is passed on as a null transform, as GetTransform can't
                            // be called without a node. The bindings below that turn a node into a
                            // transform keep the same guard.
                            return GameObjectUtil::DFSFindObject(parent ? &parent->GetTransform() : nullptr,
                                                                 name);
                        })
        .StaticFunction("GetPeer", &GameObjectUtil::GetPeer)
        .StaticFunction("GetChild",
                        [](Node* t, std::string_view subnode) {
                            return GameObjectUtil::GetChild(t ? &t->GetTransform() : nullptr, subnode);
                        })
        .StaticFunction(
            "GetPathToRoot",
            [](Node* t) { return GameObjectUtil::GetPathToRoot(t ? &t->GetTransform() : nullptr); })
        .StaticFunction("GetPathToParent",
                        [](Node* t, Node* parent) {
                            return GameObjectUtil::GetPathToParent(
                                t ? &t->GetTransform() : nullptr, parent ? &parent->GetTransform() : nullptr);
                        })
        .StaticFunction("SetLayer", &GameObjectUtil::SetLayer)
        .StaticFunction("FindAllSceneProxy", &GameObjectUtil::FindAllSceneProxy)
        .StaticFunction("GetUnRenderLayer", &GameObjectUtil::GetUnRenderLayer)
        // The component type, a type parameter in C++, comes last by name, as GetComponentInParent takes it.
        .StaticFunction("GetChildComponent",
                        [](Node* findTrans, std::string_view uri, bool isLog, std::string_view type) {
                            return GameObjectUtil::GetChildComponent(
                                findTrans ? &findTrans->GetTransform() : nullptr, uri, isLog, type);
                        })
        .StaticFunction("IsNull", [](engine::Object* o) { return GameObjectUtil::IsNull(o); });
    binding::ClassBinder<TimeScaleManager>(env, "QV.TimeScaleManager")
        .StaticProperty("SkillTimeScale", &TimeScaleManager::SkillTimeScale,
                        &TimeScaleManager::SetSkillTimeScale)
        .StaticFunction("SetShaderUnscaleTime", &TimeScaleManager::SetShaderUnscaleTime);
    binding::ClassBinder<LuaUtils>(env, "QV.LuaUtils")
        .StaticFunction("GetWorldCorners", &WorldCornersOf)
        .StaticFunction("GetLocalCorners",
                        [](Node* node) { return LuaUtils::GetLocalCorners(engine::RectTransform::Of(node)); })
        .StaticFunction("SetCanvasSortingOrder", &LuaUtils::SetCanvasSortingOrder)
        .StaticFunction("SetChildrenSortingOrder", &LuaUtils::SetChildrenSortingOrder)
        .StaticFunction("GeneratePrefabMap", [](Node* root, const binding::LuaTable& table) {
            // Results go into the table the script passes in, since nothing is returned. Entries
            // already there stay unless a path matches their key.
            for (const auto& [path, node] :
                 LuaUtils::GeneratePrefabMap(root ? &root->GetTransform() : nullptr))
                table.Set(path, node);
        });
}

}  // namespace

// Call once per interpreter: a second call would replace the keep table in the registry, and
// textures whose handles scripts still hold could then be freed.
void WrapObjects(binding::LuaEnv& env) {
    WrapNodeHelpers(env);
    WrapStaticHelpers(env);
}

}  // namespace QV
