#pragma once
// The data folder of a benchmark: a temporary folder of its own, never the user's or the
// checkout's, removed at exit.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kor::bench {

struct DataFolder {
  std::filesystem::path root;
  explicit DataFolder(const char* prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    root = ::mkdtemp(templ.data());
    std::filesystem::create_directories(root / "Velmora");
    use();
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  // Points the store at this folder again (another benchmark may have moved it).
  void use() const {
    ::setenv("APPDATA", root.c_str(), 1);
    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(root / "Velmora" / name, std::ios::binary) << bytes;
  }
};

}  // namespace kor::bench
