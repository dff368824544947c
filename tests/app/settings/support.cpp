#include "support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/log.h"

namespace kor::testing {
namespace {

class ListLogger final : public log::Logger {
 public:
  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::Info; }
  void log(const log::Record& r) override {
    log_lines().push_back(std::string(log::level_name(r.level)) + " " + std::string(r.target) +
                          ": " + std::string(r.message));
  }
  void flush() override {}
};

// Set up before any test runs and removed at exit; the user's folders are never touched.
struct Isolation {
  std::filesystem::path root;
  Isolation() {
    std::string templ = (std::filesystem::temp_directory_path() / "kor-settings-XXXXXX").string();
    root = ::mkdtemp(templ.data());
    ::setenv("APPDATA", root.c_str(), 1);
    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    for (const char* name : {"KOR_LOOK", "KOR_GPU_SMOKE", "KOR_AIM", "KOR_PAD_AIM", "KOR_BENCH"})
      ::unsetenv(name);
    log::install(std::make_unique<ListLogger>());
  }
  ~Isolation() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};
const Isolation g_isolation;

}  // namespace

std::filesystem::path data_folder() { return g_isolation.root / "Velmora"; }

void clear_data_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(data_folder(), ignored);
}

void write_data_file(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(data_folder());
  std::ofstream(data_folder() / name, std::ios::binary) << bytes;
}

std::optional<std::string> read_data_file(const std::string& name) {
  std::ifstream in(data_folder() / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

std::size_t count_logged(const std::string& part) {
  std::size_t n = 0;
  for (const std::string& line : log_lines()) n += line.find(part) != std::string::npos;
  return n;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace kor::testing
