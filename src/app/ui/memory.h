#pragma once
// Per-id temporary memory: small values kept between frames under (id, type). A read under an id
// that holds a value of another type, or nothing, gives none. Nothing here is ever saved.
#include <any>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "app/ui/id.h"

namespace kor::ui {

class Memory {
 public:
  template <class T>
  void store(Id id, T value) {
    values_[Key{id, std::type_index(typeid(T))}] = std::move(value);
  }
  template <class T>
  std::optional<T> load(Id id) const {
    const auto it = values_.find(Key{id, std::type_index(typeid(T))});
    if (it == values_.end()) return std::nullopt;
    return std::any_cast<T>(it->second);
  }
  template <class T>
  void remove(Id id) {
    values_.erase(Key{id, std::type_index(typeid(T))});
  }
  void clear() { values_.clear(); }

 private:
  struct Key {
    Id id;
    std::type_index type;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<Id>{}(k.id) ^ (k.type.hash_code() * 0x9e3779b97f4a7c15ull);
    }
  };
  std::unordered_map<Key, std::any, KeyHash> values_;
};

}  // namespace kor::ui
