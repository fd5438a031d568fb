#pragma once
// Sends one event to the handlers of one object, or to the nearest object up the parents that has any. Only
// components enabled on an active node take events. Main thread only.
//
//   ExecuteEvents::Execute(node, data, &IPointerClickHandler::OnPointerClick);

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

namespace engine {

namespace detail {
// Logs an exception out of a handler; the other handlers and the rest of the event still run.
void LogHandlerException(const Component* handler, const char* what);

// The component as the handler interface H, or null: where a type holds H is learned by one dynamic cast
// per component type (the type the component was made as) and kept, as a type's layout never changes, so an
// event's walk over an object's components costs a table lookup per component rather than a cast across its
// bases. Main thread only.
template <typename H>
class HandlerCast {
  public:
    static H* Of(Component* component) {
        const std::type_info* type = &typeid(*component);
        Table& table = TheTable();
        const size_t mask = table.slots.size() - 1;
        for (size_t i = Hash(type) & mask;; i = (i + 1) & mask) {
            const Slot& slot = table.slots[i];
            if (slot.type == type)
                return slot.holds ? reinterpret_cast<H*>(reinterpret_cast<char*>(component) + slot.offset)
                                  : nullptr;
            if (slot.type == nullptr) break;
        }
        H* handler = dynamic_cast<H*>(component);
        Learn(table, type,
              handler != nullptr ? reinterpret_cast<char*>(handler) - reinterpret_cast<char*>(component) : 0,
              handler != nullptr);
        return handler;
    }

  private:
    struct Slot {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = 0;
        bool holds = false;
    };
    struct Table {
        std::vector<Slot> slots = std::vector<Slot>(32);
        size_t used = 0;
    };
    static Table& TheTable() {
        static Table table;
        return table;
    }
    static size_t Hash(const std::type_info* type) {
        const auto bits = reinterpret_cast<uintptr_t>(type);
        return static_cast<size_t>(bits >> 4 ^ bits >> 12);
    }
    static void Put(std::vector<Slot>& slots, const Slot& slot) {
        const size_t mask = slots.size() - 1;
        size_t i = Hash(slot.type) & mask;
        while (slots[i].type != nullptr) i = (i + 1) & mask;
        slots[i] = slot;
    }
    static void Learn(Table& table, const std::type_info* type, std::ptrdiff_t offset, bool holds) {
        // Kept at most half full, so a search ends soon at an empty slot.
        if ((table.used + 1) * 2 > table.slots.size()) {
            std::vector<Slot> grown(table.slots.size() * 2);
            for (const Slot& slot : table.slots)
                if (slot.type != nullptr) Put(grown, slot);
            table.slots.swap(grown);
        }
        Put(table.slots, Slot{type, offset, holds});
        ++table.used;
    }
};
}  // namespace detail

class ExecuteEvents {
  public:
    // Calls the method on every live handler of type H among the node's own components, in component order.
    // True when there was at least one.
    template <typename H, typename D>
    static bool Execute(Node* node, D& data, void (H::*method)(D&)) {
        if (node == nullptr || node->IsDestroyed()) return false;
        // Most objects have one handler of a kind: it is called at once, with nothing to hold.
        Component* only = nullptr;
        H* onlyHandler = nullptr;
        for (const auto& c : node->Components()) {
            if (!Takes(c.get())) continue;
            H* h = detail::HandlerCast<H>::Of(c.get());
            if (h == nullptr) continue;
            if (only != nullptr) return ExecuteEach(node, data, method);
            only = c.get();
            onlyHandler = h;
        }
        if (only == nullptr) return false;
        Call(only, onlyHandler, data, method);
        return true;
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
            if (Takes(c.get()) && detail::HandlerCast<H>::Of(c.get()) != nullptr) return true;
        return false;
    }

  private:
    static bool Takes(const Component* c) { return !c->IsDestroyed() && c->IsActiveAndEnabled(); }

    template <typename H, typename D>
    static void Call(Component* component, H* handler, D& data, void (H::*method)(D&)) {
        try {
            (handler->*method)(data);
        } catch (const std::exception& e) {
            detail::LogHandlerException(component, e.what());
        } catch (...) {
            detail::LogHandlerException(component, "unknown exception");
        }
    }

    // Several handlers: they are found first, as one may add or destroy components, and each is held so
    // that one an earlier call destroyed is skipped. A few are kept in place and only a crowd goes to the
    // heap: an event costs no allocation.
    template <typename H, typename D>
    static bool ExecuteEach(Node* node, D& data, void (H::*method)(D&)) {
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
            H* h = detail::HandlerCast<H>::Of(c.get());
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
            Call(component, entry.handler, data, method);
        }
        return count > 0;
    }
};

}  // namespace engine
