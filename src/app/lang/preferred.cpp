#include "app/lang/preferred.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/env.h"

namespace kor::env {
namespace {

struct Languages {
  std::once_flag once;
  std::vector<std::string> list;
};
std::unique_ptr<Languages> g_languages = std::make_unique<Languages>();

}  // namespace

const std::vector<std::string>& preferred_languages() {
  Languages& cell = *g_languages;
  std::call_once(cell.once, [&] {
    cell.list = platform::preferred_languages();
    std::erase_if(cell.list, [](const std::string& tag) { return !platform::valid_utf8(tag); });
  });
  return cell.list;
}

void forget_preferred_languages() { g_languages = std::make_unique<Languages>(); }

}  // namespace kor::env
