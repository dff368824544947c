#pragma once
// Shared by the settings tests: every test of this binary runs with the data folder in a
// temporary folder of its own (set through APPDATA, with the checkout rule switched off), and
// the log goes to a list the tests can read.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kor::testing {

std::filesystem::path data_folder();  // <temporary>/Velmora
// Removes every file of the data folder.
void clear_data_folder();
void write_data_file(const std::string& name, const std::string& bytes);
std::optional<std::string> read_data_file(const std::string& name);

// "WARN kor_app::tune: look override ...", oldest first.
std::vector<std::string>& log_lines();
// How many of those lines contain `part`.
std::size_t count_logged(const std::string& part);

// Sets (or, with nothing, unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kor::testing
