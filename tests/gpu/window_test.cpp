// Frames presented to a real window on a virtual X server, read back from the server.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gpu_env.h"
#include "platform/window.h"
#include "support/wait.h"

namespace kor::gpu {
namespace {

// Returns the first executable match in PATH order, or nothing, which lets the test skip where a
// tool is not installed.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The comparison includes the end so that the last entry is handled too. For "/a:/b" the ends
  // are 2 and 5; start then becomes 6 and the loop stops.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// An X server of our own; it picks a free display number and reports it.
class VirtualDisplay {
 public:
  // Forks and runs the server with the pipe's write end as its -displayfd, then waits for the
  // number to arrive on the read end. Once the number is there the server accepts connections, so
  // no separate delay is needed.
  static Result<VirtualDisplay> start(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) return fail("xvfb: no pipe");
    const pid_t pid = fork();
    if (pid < 0) return fail("xvfb: no fork");
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
            "320x240x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      // Reached if exec fails. _exit skips the exit handlers and stdio buffers copied from the
      // parent, which would otherwise run or be flushed twice.
      _exit(127);
    }
    // With the parent's copy closed, a server that dies leaves no writer, and the read below sees
    // end of file instead of waiting for the deadline.
    close(fds[1]);
    // Takes charge of the child before the wait, so the failure return below also stops and reaps
    // it.
    VirtualDisplay display(pid);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + kor::test::kHang;
    // The newline marks the number as complete; a read could deliver just the "1" of "10". The
    // short poll lets the deadline be checked about ten times a second.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return fail("xvfb: did not start");
    display.name_ = ":" + number.substr(0, number.find('\n'));
    return display;
  }

  // The source's pid becomes -1, so its destructor does nothing and the server is stopped once, by
  // the final owner.
  VirtualDisplay(VirtualDisplay&& o) noexcept : pid_(std::exchange(o.pid_, -1)), name_(o.name_) {}
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits until the server has really gone, so no zombie process is left behind.
    waitpid(pid_, nullptr, 0);
  }
  const std::string& name() const { return name_; }

 private:
  explicit VirtualDisplay(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::string name_;
};

struct Capture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::array<std::uint8_t, 3>> rgb;
};

// Reads a big-endian word. The caller must make sure that at + 3 is inside the data; grab does so
// by requiring 100 bytes before it reads offsets up to 79.
std::uint32_t be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 | std::uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The window as the X server holds it, through xwd's dump format (32-bit true colour only).
Result<Capture> grab(const std::string& xwd, const std::string& display, std::uint64_t window) {
  // Bounded, should the server stop answering.
  const auto timeout = find_program("timeout");
  const std::string command = (timeout ? *timeout + " 10 " : std::string()) + xwd + " -silent -display " +
                              display + " -id " + std::to_string(window);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fail("xwd: cannot run");
  std::vector<std::uint8_t> data;
  std::uint8_t buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) data.insert(data.end(), buf, buf + n);
  // A non-zero status covers a failing xwd as well as a run cut short by the timeout.
  if (pclose(pipe) != 0) return fail("xwd: failed");
  if (data.size() < 100) return fail("xwd: short dump");
  const std::uint32_t header = be32(data, 0), width = be32(data, 16), height = be32(data, 20),
                      lsb_first = be32(data, 28) == 0, bpp = be32(data, 44), row = be32(data, 48),
                      red = be32(data, 56), green = be32(data, 60), blue = be32(data, 64),
                      colors = be32(data, 76);
  // The pixels follow the header and a colour table of 12 bytes per entry. A 100-byte header with
  // 256 colours would put them at 100 + 3072 = 3172.
  const std::size_t pixels = header + std::size_t{colors} * 12;
  if (bpp != 32 || data.size() < pixels + std::size_t{row} * height) return fail("xwd: unexpected dump");
  // Moves the masked bits down to bit 0. With v = 0x4080BF and mask 0xFF00 this gives 0x80, or
  // 128.
  auto channel = [](std::uint32_t v, std::uint32_t mask) {
    return static_cast<std::uint8_t>((v & mask) >> std::countr_zero(mask));
  };
  Capture c{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by the dump's own row length, which may include padding beyond width * 4.
      const std::uint8_t* p = &data[pixels + std::size_t{y} * row + x * 4];
      const std::uint32_t v = lsb_first ? (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24)
                                        : (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      c.rgb.push_back({channel(v, red), channel(v, green), channel(v, blue)});
    }
  }
  return c;
}

void clear_frame(const Gpu& gpu, abi::Texture target, abi::Color color) {
  TextureView view = gpu.view(target);
  CommandEncoder enc = gpu.encoder("present");
  abi::RenderPassColorAttachment attachment{};
  attachment.view = view.get();
  attachment.clear_value = color;
  abi::RenderPassDescriptor desc{};
  desc.color_attachment_count = 1;
  desc.color_attachments = &attachment;
  // The temporary pass lives until the end of the full expression, so it is ended before it is
  // released. It contains no draws; the clear alone colours the frame.
  api().render_pass_end(begin_render_pass(enc.get(), desc).get());
  gpu.submit(std::move(enc));
}

TEST(Window, PresentedFramesReachTheXServer) {
  const auto xvfb = find_program("Xvfb");
  const auto xwd = find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "needs Xvfb and xwd";
  // Declared before the window, surface and device, so it is destroyed after them and the server
  // outlives its clients.
  auto display = VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  setenv("DISPLAY", display->name().c_str(), 1);
  // open_headless sets this variable for the whole process, so a headless test that ran earlier
  // would otherwise keep EGL away from the window.
  unsetenv("EGL_PLATFORM");  // EGL then finds the X server

  constexpr int kWidth = 160, kHeight = 120;
  auto window = platform::Window::open("gpu test", kWidth, kHeight);
  ASSERT_TRUE(window) << window.error().message;
  const platform::NativeWindow native = window->native();
  ASSERT_EQ(native.kind, platform::NativeWindow::Kind::Xlib);

  auto instance = create_instance();
  ASSERT_TRUE(instance) << instance.error().message;
  auto surface = create_surface(instance->get(), native);
  ASSERT_TRUE(surface) << surface.error().message;
  Options options;
  // The surface is made before the device so that the adapter can be chosen for its ability to
  // present to it.
  options.compatible_surface = surface->get();
  auto gpu = Gpu::open(std::move(*instance), options);
  ASSERT_TRUE(gpu) << gpu.error().message;
  auto config = configure_surface(*gpu, surface->get(), kWidth, kHeight);
  ASSERT_TRUE(config) << config.error().message;

  // A few frames; the last one's colour must be what the window shows.
  const abi::Color colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0.25, 0.5, 0.75, 1}};
  for (const abi::Color& color : colors) {
    window->pump();
    auto frame = current_texture(surface->get());
    ASSERT_TRUE(frame) << frame.error().message;
    clear_frame(*gpu, frame->get(), color);
    present(surface->get());
  }
  gpu->poll();

  // The last colour in 8 bits: 63.75, 127.5 and 191.25 become 64, 128 and 191. These hold just for
  // a surface without sRGB encoding.
  const std::array<std::uint8_t, 3> want = {64, 128, 191};
  std::optional<Capture> shot;
  // The server may show the frame a moment later.
  kor::test::eventually(
      [&] {
        auto grabbed = grab(*xwd, display->name(), native.window);
        if (!grabbed) {
          // Returning true ends the polling at once; the failure is already recorded, and trying
          // again would merely repeat it.
          ADD_FAILURE() << grabbed.error().message;
          return true;
        }
        shot = std::move(*grabbed);
        // For 160x120 pixels the index is 9600, the first pixel of row 60. One pixel is enough to
        // tell the last frame from the red and green ones; the full image is compared below.
        return shot->rgb[shot->rgb.size() / 2] == want;
      },
      kor::test::kHang, std::chrono::milliseconds(50));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(shot->height, static_cast<std::uint32_t>(kHeight));
  int wrong = 0;
  for (const auto& p : shot->rgb)
    for (int c = 0; c < 3; ++c) wrong += std::abs(int{p[c]} - int{want[c]}) > 1;
  EXPECT_EQ(wrong, 0) << "first pixel " << int{shot->rgb[0][0]} << " " << int{shot->rgb[0][1]} << " "
                      << int{shot->rgb[0][2]};
  api().surface_unconfigure(surface->get());
  // This device belongs to the test alone, so its counter is compared with zero rather than with
  // an earlier reading.
  EXPECT_EQ(gpu->uncaptured_errors(), 0u);
}

}  // namespace
}  // namespace kor::gpu
