#pragma once
// A shared library opened at run time; closed when the last owner goes.
#include <string>
#include <utility>

#include "base/error.h"

namespace kor::platform {

class SharedLibrary {
 public:
  static Result<SharedLibrary> open(const std::string& path);

  SharedLibrary() = default;
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Null when the library exports no such symbol.
  void* symbol(const char* name) const;
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace kor::platform
