#pragma once
// Record recyclers keyed by an integer. Records are shared objects of any type, carried as std::any holding a
// std::shared_ptr<T>; a RecordType says which type to make when nothing is recycled.

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

// The run-time type of a record: its identity and how to make a fresh one.
class RecordType {
  public:
    template <typename T>
    static RecordType Of() {
        return RecordType(typeid(T), [] { return std::any(std::make_shared<T>()); });
    }
    std::type_index Id() const { return id_; }
    // A new default-constructed record, as std::shared_ptr<T> in the std::any.
    std::any Make() const { return make_(); }
    // The key the resource manager recycles its records under: the hash of the type.
    int HashCode() const { return static_cast<int>(id_.hash_code()); }

  private:
    RecordType(std::type_index id, std::any (*make)()) : id_(id), make_(make) {}
    std::type_index id_;
    std::any (*make_)();
};

class IAllocationStrategy {
  public:
    virtual ~IAllocationStrategy() = default;
    // A recycled record of key, or a new record of type.
    virtual std::any New(const RecordType& type, int key) = 0;
    // Offers a record back under key; an empty one is ignored.
    virtual void Release(std::any obj, int key) = 0;
};

// Typed forms. NewRecord answers null when key held a record of another type, as a failed cast would.
template <typename T>
std::shared_ptr<T> NewRecord(IAllocationStrategy& strategy, int key) {
    std::any obj = strategy.New(RecordType::Of<T>(), key);
    if (auto* record = std::any_cast<std::shared_ptr<T>>(&obj)) return std::move(*record);
    return nullptr;
}
template <typename T>
void ReleaseRecord(IAllocationStrategy& strategy, std::shared_ptr<T> record, int key) {
    if (record) strategy.Release(std::any(std::move(record)), key);
}
