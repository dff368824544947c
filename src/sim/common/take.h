#pragma once
// Taking one record out of a list whose order does not matter: the last record
// moves into its place.
#include <cstddef>
#include <utility>
#include <vector>

namespace kor {

template <class T>
T take_swapped(std::vector<T>& list, std::size_t index) {
  T out = std::move(list[index]);
  if (index + 1 != list.size()) list[index] = std::move(list.back());
  list.pop_back();
  return out;
}

}  // namespace kor
