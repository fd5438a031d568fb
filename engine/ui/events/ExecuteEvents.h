#pragma once
// Sends one event to the handlers of one object, or to the nearest object up the parents that has any. Only
// components enabled on an active node take events. Main thread only.
//
//   ExecuteEvents::Execute(node, data, &IPointerClickHandler::OnPointerClick);

#include <array>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

namespace detail {
// Logs an exception out of a handler; the other handlers and the rest of the event still run.
void LogHandlerException(const Component* handler, const char* what);
}  // namespace detail

class ExecuteEvents {
  public:
    // Calls the method on every live handler of type H among the node's own components, in component order.
    // True when there was at least one.
    template <typename H, typename D>
    static bool Execute(Node* node, D& data, void (H::*method)(D&)) {
        if (node == nullptr || node->IsDestroyed()) return false;
        // The handlers first: a handler may add or destroy components. An object has few handlers of one
        // kind, so they are kept in place and only a crowd goes to the heap: an event costs no allocation.
        struct Entry {
            Ref<Component> ref;
            H* handler = nullptr;
        };
        constexpr size_t kInPlace = 8;
        std::array<Entry, kInPlace> inPlace;
        std::vector<Entry> crowd;
        size_t count = 0;
        for (const auto& c : node->Components()) {
            if (!Takes(c.get())) continue;
            H* h = dynamic_cast<H*>(c.get());
            if (h == nullptr) continue;
            if (count < kInPlace)
                inPlace[count] = Entry{Ref<Component>(c.get()), h};
            else
                crowd.push_back(Entry{Ref<Component>(c.get()), h});
            ++count;
        }
        for (size_t i = 0; i < count; ++i) {
            Entry& entry = i < kInPlace ? inPlace[i] : crowd[i - kInPlace];
            Component* component = entry.ref.Get();
            if (component == nullptr || !Takes(component)) continue;
            try {
                (entry.handler->*method)(data);
            } catch (const std::exception& e) {
                detail::LogHandlerException(component, e.what());
            } catch (...) {
                detail::LogHandlerException(component, "unknown exception");
            }
        }
        return count > 0;
    }

    // The node, or the nearest of its parents, that has a live handler of type H; null when none does.
    template <typename H>
    static Node* GetEventHandler(Node* node) {
        for (Node* n = node; n != nullptr; n = n->Parent())
            if (CanHandle<H>(n)) return n;
        return nullptr;
    }

    // Sends the event to the first object from the node up its parents that has a handler; returns it.
    template <typename H, typename D>
    static Node* ExecuteHierarchy(Node* node, D& data, void (H::*method)(D&)) {
        Node* target = GetEventHandler<H>(node);
        if (target != nullptr) Execute(target, data, method);
        return target;
    }

    template <typename H>
    static bool CanHandle(const Node* node) {
        if (node == nullptr || node->IsDestroyed()) return false;
        for (const auto& c : node->Components())
            if (Takes(c.get()) && dynamic_cast<H*>(c.get()) != nullptr) return true;
        return false;
    }

  private:
    static bool Takes(const Component* c) { return !c->IsDestroyed() && c->IsActiveAndEnabled(); }
};

}  // namespace engine
