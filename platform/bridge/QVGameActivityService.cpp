/*
 * Keeps one component on a node that outlives scene loads, through which plugins call the game
 * activity and register handles for native messages. Instance makes the component on demand,
 * OnCreate records it and reads the activity, and OnDestroy lets both go. Handles are filed by
 * plugin id, then by name.
 */
#include "platform/bridge/QVGameActivityService.h"

#include <utility>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeException.h"
#include "engine/native/NativeObject.h"

namespace QV::NativeCore {

namespace {

engine::Ref<QVGameActivityService> instance;
// Read from the player class when the component is made, unless already set; released when it goes.
std::shared_ptr<engine::NativeObject> activity;

}  // namespace

bool QVGameActivityService::MessageHandler::Add(const std::string& name, Handle handle) {
    // A name already present keeps its first handle and gives false; to replace a handle, remove
    // it first.
    return handlers_.emplace(name, std::move(handle)).second;
}

bool QVGameActivityService::MessageHandler::Remove(const std::string& name) {
    return handlers_.erase(name) > 0;
}

const QVGameActivityService::Handle* QVGameActivityService::MessageHandler::TryGet(
    const std::string& name) const {
    const auto it = handlers_.find(name);
    // The pointer leads into the table, so it must not be kept past the handle's removal.
    return it == handlers_.end() ? nullptr : &it->second;
}

QVGameActivityService* QVGameActivityService::Instance() {
    // Once the recorded component is gone, the next call builds a new node and component.
    if (QVGameActivityService* live = instance.Get()) return live;
    engine::Node* node = engine::World::Current().CreateNode("QVGameActivityService", nullptr);
    return node->AddComponent<QVGameActivityService>();
}

void QVGameActivityService::OnCreate() {
    instance = this;
    if (activity == nullptr) activity = engine::NativeBridge::CurrentActivity();
    GetNode()->SetSurvivesSceneLoads(true);
}

void QVGameActivityService::OnDestroy() {
    activity.reset();
    // The comparison keeps a newer component recorded when an older one is destroyed after it.
    if (instance.Get() == this) instance.Reset();
}

void QVGameActivityService::CallNativeMethod(const std::string& methodName,
                                             const std::vector<std::string>& args) {
    if (activity == nullptr)
        throw engine::NativeException("java.lang.NullPointerException", "no game activity");
    engine::NativeArgs nativeArgs(args.begin(), args.end());
    // The activity's answer is discarded; what the call throws reaches the caller.
    activity->Call(methodName, nativeArgs);
}

void QVGameActivityService::AddNativeMessageHandle(int32_t pluginId, const std::string& handleName,
                                                   Handle handle) {
    // Indexing creates the plugin's table on its first handle.
    messageHandlers[pluginId].Add(handleName, std::move(handle));
}

void QVGameActivityService::RemoveNativeMessageHandle(int32_t pluginId, const std::string& handleName) {
    const auto it = messageHandlers.find(pluginId);
    if (it == messageHandlers.end()) return;
    it->second.Remove(handleName);
    // Drops an empty table: if plugin 7 has one handle, removing it makes FindMessageHandler(7)
    // return null again.
    if (it->second.Empty()) messageHandlers.erase(it);
}

const QVGameActivityService::MessageHandler* QVGameActivityService::FindMessageHandler(
    int32_t pluginId) const {
    const auto it = messageHandlers.find(pluginId);
    return it == messageHandlers.end() ? nullptr : &it->second;
}

}  // namespace QV::NativeCore
