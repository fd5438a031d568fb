#pragma once
// Base of everything the engine owns, and the weak handle that reads empty once its object is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Object {
  public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int64_t InstanceId() const { return instanceId_; }
    // True once the engine destroyed the object (for deferred destruction: at the end of the frame).
    bool IsDestroyed() const { return !life_->alive; }

    struct Life {
        Object* object = nullptr;
        bool alive = true;
    };
    const std::shared_ptr<Life>& LifeBlock() const { return life_; }

  protected:
    friend class World;
    // Marks the object dead for every Ref; the owner frees the memory.
    void MarkDestroyed() { life_->alive = false; }

  private:
    std::string name_;
    int64_t instanceId_;
    std::shared_ptr<Life> life_;
};

// A handle to an engine object that never dangles: it reads empty once the object is destroyed.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {  // NOLINT: implicit by design, a raw object converts to a handle
        if (object != nullptr) {
            life_ = object->LifeBlock();
            object_ = object;
        }
    }
    template <typename U>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return (life_ && life_->alive) ? object_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    // True when the handle was made from `live`, an object the caller knows to be alive. Reads the handle and
    // the object but not the shared life block, which walks over many handles would miss in the cache for.
    bool RefersTo(const T* live) const {
        return live != nullptr && object_ == live && life_.get() == live->LifeBlock().get();
    }
    void Reset() {
        life_.reset();
        object_ = nullptr;
    }

  private:
    std::shared_ptr<Object::Life> life_;
    T* object_ = nullptr;
};

// Casts a handle down; empty when the object is of another type.
template <typename T, typename U>
Ref<T> RefCast(const Ref<U>& ref) {
    return Ref<T>(dynamic_cast<T*>(ref.Get()));
}

}  // namespace engine
