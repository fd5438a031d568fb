#pragma once
// Spare lists of T, one pool per element type for the whole process, so hot paths borrow lists instead of
// making them. Main thread only (no lock).

#include <memory>
#include <vector>

template <typename T>
class ListPool {
  public:
    // A spare list (empty, its storage kept) or a new one.
    static std::unique_ptr<std::vector<T>> Get() {
        auto& spares = Spares();
        if (spares.empty()) return std::make_unique<std::vector<T>>();
        std::unique_ptr<std::vector<T>> list = std::move(spares.back());
        spares.pop_back();
        return list;
    }
    // Empties the list and keeps it as spare; no bound on the number kept. A null list is ignored.
    static void Add(std::unique_ptr<std::vector<T>> list) {
        if (!list) return;
        list->clear();
        Spares().push_back(std::move(list));
    }

  private:
    static std::vector<std::unique_ptr<std::vector<T>>>& Spares() {
        static std::vector<std::unique_ptr<std::vector<T>>> spares;
        return spares;
    }
};
