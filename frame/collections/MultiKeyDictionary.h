#pragma once
// A map from K1 to an inner map from K2 to V.

#include <unordered_map>

template <typename K1, typename K2, typename V>
class MultiKeyDictionary {
  public:
    using InnerMap = std::unordered_map<K2, V>;

    // The inner map of key1, made empty and stored first when absent.
    InnerMap& operator[](const K1& key1) { return maps_[key1]; }
    // Whether key1 has an inner map holding key2; stores nothing.
    bool ContainsKey(const K1& key1, const K2& key2) const {
        const auto it = maps_.find(key1);
        return it != maps_.end() && it->second.contains(key2);
    }

  private:
    std::unordered_map<K1, InnerMap> maps_;
};
