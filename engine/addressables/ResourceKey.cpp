/*
 * Turns keys into text or a hash and compares them by branching on which alternative the variant
 * holds. The case numbers are positions in that variant, and GetKind casts the same position to
 * Kind, so the variant, the enum and these switches must change together. Keys that compare equal
 * must also hash alike, or unordered containers would lose them.
 */
#include "engine/addressables/ResourceKey.h"

#include "engine/core/HashCode.h"

namespace engine {

// Null becomes the empty key because the branches for index 6 use the pointer unchecked.
ResourceKey ResourceKey::FromCustom(std::shared_ptr<const CustomKey> v) {
    if (!v) return ResourceKey();
    return ResourceKey(Value(std::in_place_index<6>, std::move(v)));
}

const CustomKey* ResourceKey::AsCustom() const {
    const auto* custom = std::get_if<6>(&value_);
    return custom != nullptr ? custom->get() : nullptr;
}

std::string ResourceKey::ToString() const {
    switch (value_.index()) {
        case 1:
            return *std::get<1>(value_);
        case 2:
            return std::to_string(std::get<2>(value_));
        case 3:
            return std::to_string(std::get<3>(value_));
        case 4:
            return std::to_string(std::get<4>(value_));
        case 5:
            return std::get<5>(value_).ToString();
        case 6:
            return std::get<6>(value_)->ToString();
        default:
            return {};
    }
}

int32_t ResourceKey::HashCode() const {
    switch (value_.index()) {
        case 1:
            return StringHashCode(*std::get<1>(value_));
        case 2:
            return std::get<2>(value_);
        case 3:
            // Values above 2147483647 come out negative: 4294967295 hashes to -1.
            return static_cast<int32_t>(std::get<3>(value_));
        case 4:
            return std::get<4>(value_);
        case 5:
            return std::get<5>(value_).HashCode();
        case 6:
            return std::get<6>(value_)->HashCode();
        default:
            return 0;
    }
}

// Texts and key objects are compared by content; the variant's own comparison would compare only
// their pointers.
bool ResourceKey::operator==(const ResourceKey& other) const {
    if (value_.index() != other.value_.index()) return false;
    switch (value_.index()) {
        case 1:
            return *std::get<1>(value_) == *std::get<1>(other.value_);
        case 6:
            return std::get<6>(value_)->Equals(*std::get<6>(other.value_));
        default:
            return value_ == other.value_;
    }
}

size_t ResourceKeyHash::operator()(const ResourceKey& key) const {
    const auto& v = key.value_;
    switch (v.index()) {
        case 1:
            // Must match the string_view overload, or a search with a plain text would miss its
            // key.
            return std::hash<std::string_view>()(*std::get<1>(v));
        case 6:
            return static_cast<size_t>(static_cast<uint32_t>(std::get<6>(v)->HashCode())) * 7u + 6u;
        default:
            // The kind is mixed in so that equal numbers of different kinds land apart.
            return static_cast<size_t>(static_cast<uint32_t>(key.HashCode())) * 7u + v.index();
    }
}

}  // namespace engine
