// A bug report's payload: the picture's reduction and JPEG, the ids within consent, the scrubbed
// log, the packing; and the outcome the toast shows.
#include "app/telemetry/bug.h"

#include <stdio.h>  // jpeglib wants FILE and size_t first

#include <jpeglib.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csetjmp>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/lang/lang.h"
#include "app/telemetry/record.h"
#include "app/telemetry/report_builder.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/os.h"

namespace kor::bug {
namespace {

// Turns a pending bug report into one packed message, writes it to a folder with readable copies
// beside it, and keeps the outcome for a toast. stamp() has to run before the saving, since its
// time names the files and its consent check decides which ids go in. spawn_save() then hands the
// report to a detached thread, where save_thread() calls encode() and writes. That thread can
// answer only through this slot, which is shared with sent_toast(), so both sides hold the mutex.
// The slot has room for one outcome: a newer one replaces one not yet shown.
struct StatusSlot {
  std::mutex mutex;
  std::optional<std::pair<Status, std::uint64_t>> value;
};
// A function-local static is built on first use, and the language makes that safe when two threads
// arrive together.
StatusSlot& status_slot() {
  static StatusSlot s;
  return s;
}

// The last bytes of the text, starting at a character boundary.
std::string_view tail(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // The cut may fall inside a UTF-8 character, so continuation bytes are skipped. With 10 bytes
  // and a limit of 4 it starts at 6; if byte 6 continues a character, it starts at 7 and 3 bytes
  // remain.
  std::size_t at = text.size() - max;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return text.substr(at);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // An empty search text is found at every position, so the loop would never end.
  if (from.empty()) return;
  // The search goes on behind the inserted text. Replacing "user" with "<user>" would otherwise
  // find its own result again without end.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// mgr has to stay the first member: libjpeg hands back a pointer to it, and on_jpeg_error() casts
// that to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// libjpeg requires that error_exit doesn't return, and its default ends the process. The jump goes
// back to the setjmp in jpeg().
void on_jpeg_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

// Shrinks by averaging blocks of source pixels until the longer edge equals side: 1920 by 1080
// with side 960 becomes 960 by 540. Pictures that already fit, or are empty, come back unchanged.
Picture reduce(const Picture& in, std::uint32_t side) {
  const std::uint32_t larger = std::max(in.width, in.height);
  if (in.width == 0 || in.height == 0 || larger <= side) return in;
  Picture out;
  // The product is taken in 64 bits so it can't overflow. The minimum of 1 keeps thin pictures
  // alive: 4000 by 1 at side 1000 would otherwise get height 0.
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{in.width} * side / larger));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{in.height} * side / larger));
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  // The source range of output pixel i, end excluded, rounded outward so no source pixel is
  // skipped. Going from 5 to 2 gives 0..3 and 2..5; the middle pixel counts in both.
  const auto span = [](std::uint32_t i, std::uint32_t from, std::uint32_t to) {
    const std::uint64_t lo = std::uint64_t{from} * i / to;
    const std::uint64_t hi = std::min<std::uint64_t>((std::uint64_t{from} * (i + 1) + to - 1) / to, from);
    return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
  };
  // The column ranges are the same for every row, so they are worked out once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> columns(out.width);
  for (std::uint32_t x = 0; x < out.width; ++x) columns[x] = span(x, in.width, out.width);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto [y0, y1] = span(y, in.height, out.height);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const auto [x0, x1] = columns[x];
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = in.rgb.data() + (std::size_t{sy} * in.width + x0) * 3;
        for (std::uint32_t sx = x0; sx < x1; ++sx, row += 3)
          for (int c = 0; c < 3; ++c) sum[c] += row[c];
      }
      const std::uint64_t count = std::max<std::uint64_t>(1, std::uint64_t{y1 - y0} * (x1 - x0));
      std::uint8_t* px = out.rgb.data() + (std::size_t{y} * out.width + x) * 3;
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, where plain
      // division gives 1.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

std::vector<std::uint8_t> jpeg(const Picture& picture) {
  // The buffer must cover the stated size, since the rows are read from it by pointer. Empty bytes
  // mean no JPEG, here and on a library error.
  if (picture.width == 0 || picture.height == 0 || picture.rgb.size() < std::size_t{picture.width} * picture.height * 3)
    return {};
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = on_jpeg_error;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Set before the first compress call, so an error in any of them lands here with a nonzero value
  // and the half-done work is released.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  // libjpeg allocates this buffer itself and leaves it to the caller, hence the free() on both
  // ways out. Its size is final only after jpeg_finish_compress().
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The library's row type isn't const, but compression only reads the samples. next_scanline
    // moves on with each write, which drives the loop.
    JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data() + std::size_t{info.next_scanline} * picture.width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Home folders go before user names because a home path usually contains the name: "/home/abc/run"
// becomes "~/run", while the other order would leave "/home/<user>/run". Values of one character
// are passed over, as "/" or a single letter would match all over the log.
std::string scrub(std::string_view log_text) {
  std::string out(log_text);
  for (const char* name : {"HOME", "USERPROFILE"})
    if (const std::optional<std::string> home = platform::env_text(name); home && home->size() > 1)
      replace_all(out, *home, "~");
  for (const char* name : {"USER", "USERNAME", "LOGNAME"})
    if (const std::optional<std::string> user = platform::env_text(name); user && user->size() > 1)
      replace_all(out, *user, "<user>");
  return out;
}

void stamp(PendingBugReport& r, std::string_view log_text) {
  r.t_ms = telemetry::now_ms();
  r.lang = std::string(lang::active_table().code);
  r.log = scrub(tail(log_text, kMaxLog));
  // What leaves with a report follows the consent: no ids at Off, the install id at Full only
  // (the ids carry it at Full alone).
  if (telemetry::current_share() == telemetry::Share::Off) return;
  // Reached only when sharing isn't Off; until here the report's id fields are left as they came.
  telemetry::Ids ids = telemetry::ids();
  r.aid = std::move(ids.aid);
  r.sid = std::move(ids.sid);
  // An empty iid stands for no install id.
  r.iid = ids.iid.value_or("");
  if (const std::optional<nlohmann::json> device = telemetry::device_record())
    r.device_json = device->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Encoded encode(PendingBugReport r) {
  Encoded e;
  report::BugReport& m = e.message;
  // A picture that can't be compressed leaves both screenshot fields unset, and the report goes on
  // without it.
  if (r.picture) {
    m.screenshot = jpeg(reduce(*r.picture));
    if (!m.screenshot.empty()) m.screenshot_type = "image/jpeg";
  }
  m.text = std::move(r.text);
  m.email = std::move(r.email);
  m.t_ms = r.t_ms;
  m.app = "korvale";
  m.commit = std::string(telemetry::build_commit());
  m.version = "Velmora 681";
  m.platform = platform::kOsName;
  m.device_json = std::move(r.device_json);
  m.state_json = std::move(r.state_json);
  m.log = std::move(r.log);
  m.repro = std::move(r.repro);
  m.aid = std::move(r.aid);
  m.iid = std::move(r.iid);
  m.sid = std::move(r.sid);
  m.lang = std::move(r.lang);
  m.trigger = std::move(r.trigger);
  // Packing comes last, when every field is set. The message stays beside its bytes because
  // save_thread() writes the log and the picture from it.
  e.bytes = m.to_bytes();
  return e;
}

void save_thread(PendingBugReport report, const std::filesystem::path& folder) {
  // Read before the move below, which empties the report.
  const std::size_t run_size = report.repro.size();
  const Encoded e = encode(std::move(report));
  std::error_code ignored;
  // A folder that can't be made isn't reported here; the writes into it fail and give the reason.
  std::filesystem::create_directories(folder, ignored);
  const std::string stem = fmt::format("{}-bug", e.message.t_ms);
  const std::filesystem::path bin = folder / (stem + ".bin");
  const auto write = [](const std::filesystem::path& path, std::string_view bytes) {
    return platform::replace_file(path, std::span<const char>(bytes.data(), bytes.size()));
  };
  const auto text = [](const report::Bytes& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  nlohmann::json device = nullptr;
  // Parsing runs with exceptions off, since one escaping this thread would end the program.
  if (!e.message.device_json.empty()) device = nlohmann::json::parse(e.message.device_json, nullptr, false);
  const nlohmann::json state = nlohmann::json::parse(e.message.state_json, nullptr, false);
  const std::string json =
      nlohmann::json{{"state", state}, {"device", device}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::optional<std::string> failed;
  // Keeps the first error only. The remaining files are still attempted, so a failed picture
  // doesn't cost the log.
  const auto note = [&](Result<void> r) {
    if (!r && !failed) failed = r.error().message;
  };
  note(write(bin, text(e.bytes)));
  if (!e.message.screenshot.empty()) note(write(folder / (stem + ".jpg"), text(e.message.screenshot)));
  note(write(folder / (stem + ".log"), e.message.log));
  note(write(folder / (stem + ".json"), json));
  if (failed) {
    log::warn(kTarget, "bug: {}: {}", bin.string(), *failed);
    set_status(Status::Failed);
    return;
  }
  log::info(kTarget, "bug: {} ({:.1f} kB; picture {:.1f} kB, log {:.1f} kB, run {:.1f} kB)", bin.string(),
            static_cast<float>(e.bytes.size()) / 1000.0f, static_cast<float>(e.message.screenshot.size()) / 1000.0f,
            static_cast<float>(e.message.log.size()) / 1000.0f, static_cast<float>(run_size) / 1000.0f);
  set_status(Status::Sent);
}

void spawn_save(std::string folder, PendingBugReport report) {
  // The thread owns its report and path, so the caller's may go away at once.
  std::thread(save_thread, std::move(report), std::filesystem::path(std::move(folder))).detach();
}

void set_status(Status status, std::optional<std::uint64_t> number) {
  std::lock_guard lock(status_slot().mutex);
  // A missing number is stored as 0; only SentNumbered shows it.
  status_slot().value = {status, number.value_or(0)};
}

std::optional<std::string> sent_toast() {
  std::optional<std::pair<Status, std::uint64_t>> v;
  {
    std::lock_guard lock(status_slot().mutex);
    // Taking the value empties the slot, so each outcome gives at most one toast. The lock ends
    // before the text is looked up.
    v = std::exchange(status_slot().value, std::nullopt);
  }
  if (!v) return std::nullopt;
  switch (v->first) {
    case Status::Sent: return std::string(lang::t("Thank you! Report sent"));
    case Status::SentNumbered: return lang::fill(lang::t("Thank you! Report #{n} sent"), {{"n", v->second}});
    case Status::Later: return std::string(lang::t("No connection: the report will be sent later"));
    case Status::Failed: return std::string(lang::t("The report could not be sent"));
    case Status::Empty: return std::string(lang::t("Nothing sent: the description was empty"));
  }
  return std::nullopt;
}

}  // namespace kor::bug
