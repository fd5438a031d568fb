/*
 * Keeps string-keyed entries in a vector in insertion order and finds them by linear search until
 * a ninth is added, then through an open-addressed table of entry positions. Lookups go through
 * IndexOf, which returns the entry count when the key is absent. Set appends and keeps the table
 * in step; Remove rebuilds it because later positions shift. The table length stays a power of two
 * with at least half the slots free, which masking and probing rely on. JsonValue's part names the
 * held kind and raises the cast error.
 */
#include "frame/util/JsonValue.h"

#include <functional>

namespace QVFramework {

namespace {
// Below this many entries a linear search beats hashing.
constexpr size_t kIndexThreshold = 8;

size_t HashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}
}  // namespace

JsonDictionary::JsonDictionary() = default;
JsonDictionary::JsonDictionary(const JsonDictionary& other) : entries_(other.entries_) {
    // The slots hold positions, not pointers, so a plain copy of them fits the copied entries
    // without rehashing.
    if (other.slots_) slots_ = std::make_unique<std::vector<uint32_t>>(*other.slots_);
}
JsonDictionary::JsonDictionary(JsonDictionary&& other) noexcept = default;
JsonDictionary& JsonDictionary::operator=(const JsonDictionary& other) {
    if (this != &other) {
        // The copy is finished before the old entries go, so other may even be a dictionary nested
        // inside this one.
        JsonDictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}
JsonDictionary& JsonDictionary::operator=(JsonDictionary&& other) noexcept = default;
JsonDictionary::~JsonDictionary() = default;

JsonDictionary JsonDictionary::FromEntries(std::vector<Entry> entries) {
    JsonDictionary dictionary;
    bool repeated = false;
    if (entries.size() <= kIndexThreshold) {
        // Comparing pairs takes at most 28 comparisons for eight entries, and without a repeat the
        // whole vector is moved in.
        for (size_t i = 1; i < entries.size() && !repeated; ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (entries[i].key == entries[j].key) {
                    repeated = true;
                    break;
                }
            }
        }
        if (!repeated) {
            dictionary.entries_ = std::move(entries);
            return dictionary;
        }
    }
    // Large or with repeats: one by one through the index.
    dictionary.entries_.reserve(entries.size());
    // Set settles repeats: a=1, b=2, a=3 becomes a=3, b=2.
    for (auto& entry : entries) dictionary.Set(entry.key, std::move(entry.value));
    return dictionary;
}

size_t JsonDictionary::Count() const {
    return entries_.size();
}
bool JsonDictionary::Empty() const {
    return entries_.empty();
}
bool JsonDictionary::ContainsKey(std::string_view key) const {
    return IndexOf(key) != entries_.size();
}

const JsonValue* JsonDictionary::Find(std::string_view key) const {
    size_t index = IndexOf(key);
    return index == entries_.size() ? nullptr : &entries_[index].value;
}

JsonValue* JsonDictionary::Find(std::string_view key) {
    size_t index = IndexOf(key);
    return index == entries_.size() ? nullptr : &entries_[index].value;
}

JsonValue& JsonDictionary::Set(std::string_view key, JsonValue value) {
    size_t index = IndexOf(key);
    if (index != entries_.size()) {
        entries_[index].value = std::move(value);
        return entries_[index].value;
    }
    entries_.push_back({std::string(key), std::move(value)});
    if (slots_) {
        // At most half the slots are used: 64 slots hold 32 entries, and the 33rd doubles the
        // table to 128. Rehash indexes the new entry too, so AddToIndex must not run as well.
        if (entries_.size() * 2 > slots_->size()) {
            Rehash(slots_->size() * 2);
        } else {
            AddToIndex(entries_.size() - 1);
        }
    } else if (entries_.size() > kIndexThreshold) {
        Rehash(64);
    }
    return entries_.back().value;
}

JsonValue& JsonDictionary::operator[](std::string_view key) {
    if (JsonValue* value = Find(key)) return *value;
    return Set(key, JsonValue());
}

bool JsonDictionary::Remove(std::string_view key) {
    size_t index = IndexOf(key);
    if (index == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // Erasing moves later entries down by one, so their stored positions are stale. The table
    // keeps its size and is refilled.
    if (slots_) Rehash(slots_->size());
    return true;
}

void JsonDictionary::Clear() {
    entries_.clear();
    slots_.reset();
}

void JsonDictionary::Reserve(size_t count) {
    entries_.reserve(count);
}

std::vector<JsonDictionary::Entry>::const_iterator JsonDictionary::begin() const {
    return entries_.begin();
}
std::vector<JsonDictionary::Entry>::const_iterator JsonDictionary::end() const {
    return entries_.end();
}
// Values may be changed through these iterators, but not keys: the index places an entry by its
// key's hash.
std::vector<JsonDictionary::Entry>::iterator JsonDictionary::begin() {
    return entries_.begin();
}
std::vector<JsonDictionary::Entry>::iterator JsonDictionary::end() {
    return entries_.end();
}

bool JsonDictionary::operator==(const JsonDictionary& other) const {
    // Order counts: the same pairs in another order compare unequal. The index takes no part.
    return entries_ == other.entries_;
}

size_t JsonDictionary::IndexOf(std::string_view key) const {
    if (!slots_) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key == key) return i;
        }
        return entries_.size();
    }
    const std::vector<uint32_t>& slots = *slots_;
    size_t mask = slots.size() - 1;
    for (size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask) {
        uint32_t held = slots[slot];
        // A free slot ends the probe run, so the key is absent. Without free slots this loop would
        // not end for a missing key.
        if (held == 0) return entries_.size();
        if (entries_[held - 1].key == key) return held - 1;
    }
}

// slotCount must be a nonzero power of two; doubling keeps it one.
void JsonDictionary::Rehash(size_t slotCount) {
    while (slotCount < entries_.size() * 2) slotCount *= 2;
    if (!slots_) slots_ = std::make_unique<std::vector<uint32_t>>();
    slots_->assign(slotCount, 0);
    for (size_t i = 0; i < entries_.size(); ++i) AddToIndex(i);
}

// Expects a key not yet indexed, and a free slot to land in.
void JsonDictionary::AddToIndex(size_t entry) {
    std::vector<uint32_t>& slots = *slots_;
    size_t mask = slots.size() - 1;
    size_t slot = HashOf(entries_[entry].key) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<uint32_t>(entry + 1);
}

const char* JsonValue::KindName() const {
    // The cases follow the order of the alternatives in Data; reordering that variant means
    // changing them too.
    switch (data_.index()) {
        case 0:
            return "null";
        case 1:
            return "bool";
        case 2:
            return "long";
        case 3:
            return "double";
        case 4:
            return "string";
        case 5:
            return "list";
        default:
            return "dictionary";
    }
}

void JsonValue::ThrowCast(const char* wanted) const {
    throw InvalidCastException(std::string("Unable to cast a JSON ") + KindName() + " to " + wanted + ".");
}

}  // namespace QVFramework
