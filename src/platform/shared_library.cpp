/*
 * Wraps the platform's loader calls in four small functions with the same signatures, so that the
 * class below is written once. A non-null handle means ownership of one load, which is given back
 * exactly once.
 */
#include "platform/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kor::platform {
namespace {

#ifdef _WIN32
void* open_library(const std::string& path) { return LoadLibraryA(path.c_str()); }
void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
void* find_symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
std::string last_error() { return "error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
// library's symbols from serving libraries loaded afterwards.
void* open_library(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void close_library(void* handle) { dlclose(handle); }
void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }
std::string last_error() {
  // Reading the message also clears it, so it is fetched once and kept.
  const char* why = dlerror();
  return why != nullptr ? why : "unknown error";
}
#endif

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& path) {
  void* handle = open_library(path);
  if (handle == nullptr) return fail("shared library: {}: {}", path, last_error());
  return SharedLibrary(handle);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  // Without this test a self-move would close the library and keep the dead handle.
  if (this != &other) {
    if (handle_ != nullptr) close_library(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) close_library(handle_);
}

// The address is good only while the library stays loaded, so it must not outlive this object.
void* SharedLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? find_symbol(handle_, name) : nullptr;
}

}  // namespace kor::platform
