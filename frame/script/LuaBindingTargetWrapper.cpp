/*
 * Gives scripts access to data-bound members of engine objects. GetTargetProxy obtains a proxy
 * from one shared factory, which is built on first need; SetTargetValue and GetTargetValue then
 * work on that proxy, choosing a typed accessor by its type code and, for object members, by its
 * kind. A write tries the typed way first and falls back to a converting, untyped one, while a
 * read has no fallback. The remaining functions are helpers on nodes that check for null before
 * they touch the target.
 */
#include "frame/script/LuaBindingTargetWrapper.h"

#include <stdexcept>
#include <typeinfo>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/databinding/TargetProxy.h"
#include "engine/ui/ScrollRect.h"
#include "frame/script/ILuaExtension.h"
#include "frame/script/LuaBehaviour.h"
#include "frame/util/QVUtility.h"

namespace UIFramework {
namespace {

using engine::databinding::BoxedValue;
using engine::databinding::MemberKind;
using engine::databinding::TargetProxy;
using engine::databinding::TypeCode;

// The single holder of the factory, created on first call. It is returned by reference so that
// PreWarmWrapper can assign to it and Factory sees the change.
std::shared_ptr<engine::databinding::PriorityTargetProxyFactory>& FactorySlot() {
    static std::shared_ptr<engine::databinding::PriorityTargetProxyFactory> factory;
    return factory;
}

// Thrown by Unwrap before any setter has run, and caught by the catch-all of
// SetTargetValueOtherwise.
struct NotThatType {};  // the source value does not unwrap to the member's type: take the untyped path

// The value as T, the way an unboxing cast takes it (TryUnbox); NotThatType otherwise.
template <typename T>
T Unwrap(const BoxedValue& value) {
    T out{};
    if (!engine::databinding::TryUnbox(value, out)) throw NotThatType{};
    return out;
}

// True when the typed setter took the value.
bool SetTyped(TargetProxy& proxy, const BoxedValue& v) {
    // Unwrap is evaluated as the setter's argument, so a value that does not fit leaves the member
    // untouched. For example, the script integer 300 does not fit a Byte member: Unwrap throws,
    // SetByte is not called, and the caller goes on to SetUntyped.
    switch (proxy.GetTypeCode()) {
        case TypeCode::Boolean:
            proxy.SetBoolean(Unwrap<bool>(v));
            return true;
        case TypeCode::Char:
            proxy.SetChar(Unwrap<char16_t>(v));
            return true;
        case TypeCode::SByte:
            proxy.SetSByte(Unwrap<int8_t>(v));
            return true;
        case TypeCode::Byte:
            proxy.SetByte(Unwrap<uint8_t>(v));
            return true;
        case TypeCode::Int16:
            proxy.SetInt16(Unwrap<int16_t>(v));
            return true;
        case TypeCode::UInt16:
            proxy.SetUInt16(Unwrap<uint16_t>(v));
            return true;
        case TypeCode::Int32:
            proxy.SetInt32(Unwrap<int32_t>(v));
            return true;
        case TypeCode::UInt32:
            proxy.SetUInt32(Unwrap<uint32_t>(v));
            return true;
        case TypeCode::Int64:
            proxy.SetInt64(Unwrap<int64_t>(v));
            return true;
        case TypeCode::UInt64:
            proxy.SetUInt64(Unwrap<uint64_t>(v));
            return true;
        case TypeCode::Single:
            proxy.SetSingle(Unwrap<float>(v));
            return true;
        // Decimal members share the double accessor here and in GetTargetValue; keep the two
        // switches in step.
        case TypeCode::Double:
        case TypeCode::Decimal:
            proxy.SetDouble(Unwrap<double>(v));
            return true;
        case TypeCode::String:
            proxy.SetString(Unwrap<std::string>(v));
            return true;
        // The Object code alone does not tell a vector from a rectangle or a plain reference, so
        // the member kind decides which setter runs.
        case TypeCode::Object:
            switch (proxy.Kind()) {
                case MemberKind::Vector2:
                    proxy.SetVector2(Unwrap<glm::vec2>(v));
                    return true;
                case MemberKind::Vector3:
                    proxy.SetVector3(Unwrap<glm::vec3>(v));
                    return true;
                case MemberKind::Vector4:
                    proxy.SetVector4(Unwrap<glm::vec4>(v));
                    return true;
                case MemberKind::Rect:
                    proxy.SetRect(Unwrap<engine::Rect>(v));
                    return true;
                case MemberKind::Quaternion:
                    proxy.SetQuaternion(Unwrap<glm::quat>(v));
                    return true;
                // These kinds have no typed setter in this switch; the value goes in as it is,
                // without conversion.
                case MemberKind::Plain:
                case MemberKind::Event:
                    proxy.SetValue(v);
                    return true;
            }
            // Reached only for a kind not listed above; false sends the caller to the untyped
            // path.
            return false;
        default:
            proxy.SetValue(v);
            return true;
    }
}

// Out of line: its temporaries would otherwise widen the typed path's frame.
[[gnu::noinline]] void SetUntyped(TargetProxy& proxy, const BoxedValue& value) {
    // An event member receives the value unchanged, since ConvertSafe is applied only to the other
    // kinds.
    if (proxy.Kind() == MemberKind::Event) {
        proxy.SetValue(value);
        return;
    }
    // Errors from the conversion or the setter are not caught here or in the callers, so they
    // reach whoever called SetTargetValue.
    proxy.SetValue(engine::databinding::ConvertSafe(value, proxy.GetTypeCode(), proxy.Kind()));
}

// Builds the text for the log messages, such as "Title.text" for member "text" of an object named
// "Title". A proxy whose target is gone gives "null.text".
std::string ProxyText(const TargetProxy* proxy) {
    if (proxy == nullptr) return "null";
    const engine::Object* target = proxy->Target();
    return (target ? target->Name() : std::string("null")) + "." + proxy->MemberName();
}

}  // namespace

// Each call builds a fresh factory and replaces the held one. Whoever copied the earlier shared
// pointer keeps that factory alive, but later proxy requests use the new one.
void LuaBindingTargetWrapper::PreWarmWrapper() {
    auto factory = std::make_shared<engine::databinding::PriorityTargetProxyFactory>();
    factory->Register(std::make_shared<engine::databinding::UniversalTargetProxyFactory>(), 0);
    factory->Register(std::make_shared<engine::databinding::EngineObjectProxyFactory>(), 10);
    FactorySlot() = std::move(factory);
}

const std::shared_ptr<engine::databinding::PriorityTargetProxyFactory>& LuaBindingTargetWrapper::Factory() {
    return FactorySlot();
}

std::shared_ptr<TargetProxy> LuaBindingTargetWrapper::GetTargetProxy(engine::Object* target,
                                                                     std::string_view targetName,
                                                                     std::string_view updateTrigger) {
    // The null test must come first, because typeid on a dereferenced null pointer throws. A class
    // derived from LuaBehaviour has another dynamic type and does go to the factory, as does a
    // null target.
    if (target != nullptr && typeid(*target) == typeid(QV::UIFramework::LuaBehaviour)) return nullptr;
    if (!FactorySlot()) PreWarmWrapper();
    return FactorySlot()->CreateProxy(target, targetName, updateTrigger);
}

void LuaBindingTargetWrapper::LogNotSettable(std::string_view targetText) {
    engine::Log::Error(
        QVFramework::QVUtility::Format("Current target {0} not support set target value", targetText));
}

void LuaBindingTargetWrapper::LogNotReadable(std::string_view targetText) {
    engine::Log::Error(
        QVFramework::QVUtility::Format("Current target {0} not support get value", targetText));
}

namespace {

// Every case but a proxy's own direct typed setter; out of line, so that the common write stays a short call.
[[gnu::noinline]] void SetTargetValueOtherwise(TargetProxy* target, const BoxedValue& sourceValue,
                                               bool converter, const BoxedValue& convertedValue) {
    // Tested before either write path, so an unsettable proxy is logged even when a converted
    // value was supplied.
    if (target == nullptr || !target->IsSettable()) {
        LuaBindingTargetWrapper::LogNotSettable(ProxyText(target));
        return;
    }
    // With a converter, sourceValue is ignored and the typed setters are skipped; convertedValue
    // goes straight to SetUntyped.
    if (!converter) {
        try {
            if (SetTyped(*target, sourceValue)) return;
        } catch (...) {
            // the untyped path below writes it
        }
    }
    SetUntyped(*target, converter ? convertedValue : sourceValue);
}

}  // namespace

void LuaBindingTargetWrapper::SetTargetValue(TargetProxy* target, const BoxedValue& sourceValue,
                                             bool converter, const BoxedValue& convertedValue) {
    // The proxy's own typed setter as a plain call where it offers one (only settable proxies do): the same
    // write as the dispatch by type code, without its virtual calls.
    if (!converter && target != nullptr) {
        // A null result means that the proxy offers no direct setter; the general path below then
        // handles it, including the settable check.
        if (const TargetProxy::DirectSetter direct = target->TypedSetter()) {
            try {
                // False means that the setter did not take the value, which is treated like an
                // exception: both lead to SetUntyped.
                if (direct(*target, sourceValue)) return;
            } catch (...) {
                // the untyped path below writes it
            }
            SetUntyped(*target, sourceValue);
            // Returning here keeps the general path from attempting the same write again.
            return;
        }
    }
    SetTargetValueOtherwise(target, sourceValue, converter, convertedValue);
}

BoxedValue LuaBindingTargetWrapper::GetTargetValue(TargetProxy* target) {
    if (target == nullptr || !target->IsReadable()) {
        LogNotReadable(ProxyText(target));
        return BoxedValue();
    }
    // The result is boxed from the accessor's return type, so the caller gets the member's own
    // type, for example a uint8_t for a Byte member rather than a wider integer.
    switch (target->GetTypeCode()) {
        case TypeCode::Boolean:
            return target->GetBoolean();
        case TypeCode::Char:
            return target->GetChar();
        case TypeCode::SByte:
            return target->GetSByte();
        case TypeCode::Byte:
            return target->GetByte();
        case TypeCode::Int16:
            return target->GetInt16();
        case TypeCode::UInt16:
            return target->GetUInt16();
        case TypeCode::Int32:
            return target->GetInt32();
        case TypeCode::UInt32:
            return target->GetUInt32();
        case TypeCode::Int64:
            return target->GetInt64();
        case TypeCode::UInt64:
            return target->GetUInt64();
        case TypeCode::Single:
            return target->GetSingle();
        case TypeCode::Double:
        case TypeCode::Decimal:
            return target->GetDouble();
        case TypeCode::String:
            return target->GetString();
        case TypeCode::Object:
            switch (target->Kind()) {
                case MemberKind::Vector2:
                    return target->GetVector2();
                case MemberKind::Vector3:
                    return target->GetVector3();
                case MemberKind::Vector4:
                    return target->GetVector4();
                case MemberKind::Rect:
                    return target->GetRect();
                case MemberKind::Quaternion:
                    return target->GetQuaternion();
                // Plain references, events and unlisted kinds are read through the untyped getter.
                default:
                    return target->GetValue();
            }
        default:
            return target->GetValue();
    }
}

std::string LuaBindingTargetWrapper::GetTargetName(const TargetProxy* target) {
    // The proxy can outlast its target, so both are checked before the name is read.
    if (target != nullptr)
        if (const engine::Object* object = target->Target()) return object->Name();
    return "invalidTarget";
}

void LuaBindingTargetWrapper::SetParent(engine::Node* item, engine::Node* parent, bool worldPositionStays) {
    // A null parent is refused too, so this function cannot be used to detach a node from its
    // parent.
    if (item == nullptr || parent == nullptr) {
        engine::Log::Error("Try to SetParent with null object");
        return;
    }
    item->SetParent(parent, worldPositionStays);
}

void LuaBindingTargetWrapper::SetSiblingIndex(engine::Node* target, int index) {
    if (target == nullptr) {
        engine::Log::Error("Try to SetSiblingIndex with null object");
        return;
    }
    target->GetTransform().SetSiblingIndex(index);
}

engine::ScrollRect* LuaBindingTargetWrapper::GetScrollRect(engine::Node* target) {
    // A destroyed node counts as missing and gives null without a log entry.
    if (target == nullptr || target->IsDestroyed()) return nullptr;
    return target->GetComponentInParent<engine::ScrollRect>();
}

binding::LuaTable LuaBindingTargetWrapper::GetLuaTable(engine::Node* target) {
    if (target == nullptr) {
        engine::Log::Warning("Try to GetLuaTable with null object,ignore this log when exit application");
        return {};
    }
    // The first live component that implements ILuaExtension decides the result. The dynamic_cast
    // crosses from the component base to the interface, which are unrelated types.
    for (const auto& c : target->Components())
        if (const auto* extension = dynamic_cast<const QV::UIFramework::ILuaExtension*>(c.get());
            extension != nullptr && !c->IsDestroyed()) {
            const binding::LuaTable& table = extension->GetMetatable();
            // An extension without a table ends the search with an empty result; later components
            // are not asked and nothing is logged.
            if (!table) return {};
            lua_State* L = table.State()->L;
            binding::detail::CallScope scope(table.State());
            // Lua does not grow its stack on a push, so the one slot that Push needs is reserved
            // first. FromStack then reads the table back from the top, index -1.
            binding::detail::EnsureStack(L, 1);
            table.Push(L);
            return binding::LuaTable::FromStack(L, -1);
        }
    engine::Log::Write(engine::LogType::Error, "No ILuaExtension was implemented on target ", target);
    return {};
}

engine::Object* LuaBindingTargetWrapper::LoadSprite(std::string_view) {
    return nullptr;
}

void LuaBindingTargetWrapper::ReleaseSprite(std::string_view) {}

}  // namespace UIFramework
