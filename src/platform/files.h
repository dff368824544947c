#pragma once
// Whole files: reading, and replacing a file so that it is either the old or the new one, even
// when the program dies or the disk fills part-way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"

namespace kor::platform {

// The folder under which per-user program data lives: on Windows the folder named by APPDATA;
// elsewhere APPDATA too when it is set (so one variable moves the data folder everywhere), else
// XDG_DATA_HOME, else ~/.local/share. Empty when none is known.
std::filesystem::path user_data_base();
// The folder for the game's caches: <LOCALAPPDATA>/Velmora/cache when LOCALAPPDATA is set and not
// empty (on Windows, and anywhere it is set); elsewhere XDG_CACHE_HOME/Velmora, else
// ~/.cache/Velmora. Empty when none is known.
std::filesystem::path user_cache_folder();

// A limit of no limit.
inline constexpr std::size_t kWholeFile = static_cast<std::size_t>(-1) - 1;

// What a reader takes at a path. Nothing it refuses ever holds the reader: it is opened without
// waiting, so a pipe with no writer does not keep it until one comes.
enum class Readable : std::uint8_t {
  // The game's own files (the data folder, the caches): a regular file only. A folder, a pipe or
  // a device in a file's place does not read.
  File,
  // A path that a switch names: also a pipe that a writer feeds, read until the writer closes it.
  // One with no writer does not read, nor does one whose writer has not closed it (or sent the
  // limit) within `kPipeWait`, or by the time a request to quit comes: a silent writer holds no
  // start.
  FileOrPipe,
};

// How long a pipe's writer has for all it sends.
inline constexpr std::chrono::milliseconds kPipeWait{2000};

// The file's bytes; nothing when it is missing or does not read as `what` says. Never throws,
// also when memory runs out. At most `limit` + 1 bytes are read, so that a caller can tell a file
// over its limit from one at it without reading a pipe that has no end. `pipe_wait` stands in for
// `kPipeWait` in tests.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit = kWholeFile,
                                     Readable what = Readable::File,
                                     std::chrono::milliseconds pipe_wait = kPipeWait);

// The steps of a replacement, each of which can fail. Tests stand in a failing step.
class FileSteps {
 public:
  virtual ~FileSteps() = default;
  // Creates a new file for writing; gives a handle, or -1 with `errno` set.
  virtual int create(const std::filesystem::path& path);
  // Writes some of the bytes; gives the number written, or -1 with `errno` set.
  virtual long write(int handle, const char* bytes, std::size_t size);
  virtual int flush(int handle);
  virtual int close(int handle);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
};
FileSteps& system_file_steps();

// Writes the bytes to a temporary file beside `path`, flushes it to the disk and renames it over
// `path`. On any failure the temporary file is removed, `path` is left as it was and the error
// carries the system's text. A `path` that is read-only, or that the user may not write, is a
// failure ("Permission denied").
Result<void> replace_file(const std::filesystem::path& path, std::span<const char> bytes,
                          FileSteps& steps = system_file_steps());

}  // namespace kor::platform
