#pragma once
// What an addressable operation yields: nothing, an engine object, an array or list of them, or a value of
// another kind (a bundle resource, a scene instance), shared between copies.

#include <memory>
#include <utility>
#include <vector>

#include "engine/content/Bundle.h"
#include "engine/core/Object.h"

namespace engine {

class Type;

// Base of results that are no engine object.
class ResultValue {
  public:
    virtual ~ResultValue() = default;
};

// What a bundle location yields: the bundle, opened by the provider that made this resource.
class IAssetBundleResource : public ResultValue {
  public:
    // Empty when the bundle failed to open. May finish a pending open at once.
    virtual Ref<Bundle> GetAssetBundle() = 0;
};

class OperationResult {
  public:
    OperationResult() = default;
    OperationResult(std::nullptr_t) {}                                   // NOLINT: null converts to no result
    OperationResult(Ref<Object> object) : object_(std::move(object)) {}  // NOLINT
    template <typename T>
    OperationResult(const Ref<T>& object) : object_(Ref<Object>(object)) {}  // NOLINT
    OperationResult(Object* object) : object_(object) {}                     // NOLINT
    template <typename T>
    requires std::is_base_of_v<ResultValue, T> OperationResult(std::shared_ptr<T> value)
        : value_(std::move(value)) {}  // NOLINT

    // An array or list result (collectionType is the array or list type).
    static OperationResult Collection(const Type* collectionType, std::vector<Ref<Object>> items) {
        OperationResult result;
        result.collectionType_ = collectionType;
        result.items_ = std::make_shared<const std::vector<Ref<Object>>>(std::move(items));
        return result;
    }

    // True for no result, and for an engine object that has been destroyed since.
    bool IsNull() const { return !object_ && !value_ && !items_; }
    explicit operator bool() const { return !IsNull(); }

    // Empty unless the result is a live engine object.
    const Ref<Object>& AsObject() const { return object_; }
    template <typename T>
    T* Get() const {
        return dynamic_cast<T*>(object_.Get());
    }
    // Null unless the result is a value of (or derived from) T.
    template <typename T>
    std::shared_ptr<T> As() const {
        return std::dynamic_pointer_cast<T>(value_);
    }
    // Null unless the result is an array or list.
    const std::vector<Ref<Object>>* Items() const { return items_.get(); }
    const Type* CollectionType() const { return collectionType_; }

  private:
    Ref<Object> object_;
    std::shared_ptr<ResultValue> value_;
    std::shared_ptr<const std::vector<Ref<Object>>> items_;
    const Type* collectionType_ = nullptr;
};

}  // namespace engine
