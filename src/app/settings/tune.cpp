/*
 * Loads, updates and saves the `Tune` record and picks its starting look for a GPU. Both load
 * paths end in `finish`, which supplies a default look when nothing could be read, updates older
 * records and then applies the environment overrides on top. `adopt_gpu` can lower the look for a
 * weaker adapter, and `Saver` writes changes back at a limited rate.
 */
#include "app/settings/tune.h"

#include "app/settings/setting.h"
#include "app/settings/store.h"
#include "base/log.h"
#include "platform/env.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace kor::tune {
namespace {

// Older files: three changes to the look, each only where the file predates it.
void migrate_look(Look& look, std::string_view text) {
  if (text.find("puff_scale") == std::string_view::npos) {
    // Tries the puff values of presets 0 to 2 on the stored look and keeps the first result that
    // `Look::quality` puts below 3. If none does, the look stays as it was.
    for (std::uint32_t preset = 0; preset <= 2; ++preset) {
      const Look q = Look::for_quality(look, preset);
      Look candidate = look;
      candidate.puff_scale = q.puff_scale;
      candidate.puff_cap = q.puff_cap;
      candidate.puff_lens = q.puff_lens;
      if (Look::quality(candidate) < 3) {
        look = candidate;
        break;
      }
    }
  }
  if (look.smoke_detail == 1) {
    Look copy = look;
    copy.smoke_detail = 2;
    for (std::uint32_t preset : {3u, 4u}) {
      Look q = Look::for_quality(copy, preset);
      // These two are copied over so that a difference in them does not count. The detail rises to
      // 2 only if the look then equals preset 3 or 4 in what `Look::eq` compares.
      q.msaa = copy.msaa;
      q.render_scale = copy.render_scale;
      if (Look::eq(q, copy)) {
        look = copy;
        break;
      }
    }
  }
  if (text.find("lod_distance") == std::string_view::npos) {
    const Look q = Look::for_quality(look, kHigh);
    look.lod_distance = q.lod_distance;
    look.shadow_taps = q.shadow_taps;
    look.shadow_taps_far = q.shadow_taps_far;
    look.shadow_size = q.shadow_size;
    look.smoke_detail = q.smoke_detail;
  }
}

Tune finish(std::optional<Tune> read, std::string_view text) {
  Tune t;
  if (read) {
    t = std::move(*read);
    migrate_look(t.look, text);
  } else {
    t.look = Look::for_quality(Look{}, kHigh);
  }
  if (t.auto_rev <= 2) {
    t.auto_cap.reset();
    t.auto_rev = 3;
  }
  if (std::optional<std::string> over = platform::env_text("KOR_LOOK")) {
    // Each settings load applies it; its warnings are told the first time only.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> told;
    bool first = false;
    {
      std::lock_guard lock(mutex);
      // Keyed by the override's text, so a changed value is told again. The lock covers the set
      // alone and is released before the merge.
      first = told.insert(*over).second;
    }
    t.look = merge_look_override(t.look, *over, "KOR_LOOK", first);
    log::info(kLogTarget, "look: {}", look_debug(t.look));
  }
  if (std::optional<std::string> smoke = platform::env_text("KOR_GPU_SMOKE"); smoke && *smoke != "0") {
    // Anything but "0" is on; a value that is neither flag is said to be taken as on.
    if (!smoke->empty() && *smoke != "1") log::bad_switch(kLogTarget, "KOR_GPU_SMOKE", *smoke, "is not 1 or 0; gpu smoke on");
    // Set after KOR_LOOK is merged, so that override cannot turn it off again.
    t.look.gpu_smoke = true;
    log::info(kLogTarget, "gpu smoke on");
  }
  return t;
}

}  // namespace

text::ReadResult<Tune> Tune::from_text(std::string_view s) { return text::from_text<Tune>(s); }

text::WriteResult<std::string> Tune::to_text_pretty() const { return text::to_text(*this, true); }

Tune load_from(const std::optional<std::string>& s) {
  std::optional<Tune> read;
  if (s) {
    if (text::ReadResult<Tune> r = Tune::from_text(*s)) read = std::move(*r);
  }
  // Moving from a `std::optional` leaves it engaged, so `read` still tells whether the text was
  // parsed, whichever argument is evaluated first.
  return finish(std::move(read), read ? std::string_view(*s) : std::string_view());
}

Tune load() {
  std::optional<std::string> s = store::load_text(kFileName, kMaxFileBytes);
  std::optional<Tune> read;
  if (s) {
    text::ReadResult<Tune> r = Tune::from_text(*s);
    if (r) {
      read = std::move(*r);
    } else {
      // The store gets the error with its position; loading then goes on as if there were no file.
      store::keep_bad(kFileName, r.error().to_string());
    }
  }
  return finish(std::move(read), read ? std::string_view(*s) : std::string_view());
}

Result<void> save(const Tune& tune) {
  text::WriteResult<std::string> s = tune.to_text_pretty();
  if (!s) return {};  // a write error cannot arise for this record; nothing to store
  return store::write(kFileName, *s);
}

void Tune::adopt_gpu(std::string_view adapter, const GpuClass& cls) {
  if (start_gpu == adapter && start_rev > 3) return;
  if (start_gpu != adapter) auto_cap.reset();
  // Adapter and revision are recorded before the tests below, so the choice is made once per
  // adapter even when the look is kept. A usable calibration, a look other than preset `kHigh` or
  // a manual choice each keep it, and the preset is only ever lowered.
  start_gpu = std::string(adapter);
  start_rev = 4;
  if (calib && calib->usable_for(adapter)) return;
  if (Look::preset_index(look) != std::optional<std::uint32_t>(kHigh)) return;
  if (manual) return;
  if (cls.start_preset && *cls.start_preset < kHigh) {
    log::info(kLogTarget, "{}: a weaker GPU, starting at preset {}", adapter, *cls.start_preset);
    look = Look::for_quality(look, static_cast<std::uint32_t>(*cls.start_preset));
  }
}

void choose_start_look(Tune& tune, std::optional<std::uint64_t> preset, std::string_view adapter,
                       const GpuClass& cls) {
  tune.auto_cap.reset();
  if (preset) {
    tune.manual = preset;
    // Limited to 4 while still 64 bits wide: narrowing first would turn 4294967296 into preset 0.
    tune.look = Look::for_quality(tune.look, static_cast<std::uint32_t>(std::min<std::uint64_t>(*preset, 4)));
    return;
  }
  tune.manual.reset();
  tune.look = Look::for_quality(tune.look, kHigh);
  // `adopt_gpu` returns early for an adapter it already knows, so the name is cleared to make it
  // decide again. It also needs `manual` empty and the look at `kHigh`, both set just above.
  tune.start_gpu.clear();
  tune.adopt_gpu(adapter, cls);
}

Saver::Saver() : bench_(setting("korBench").has_value()) {}

void Saver::frame(const Tune& tune, double now_seconds) {
  if (bench_) return;
  if (saved_ && *saved_ == tune) return;
  if (saved_at_ && now_seconds - *saved_at_ <= 1.0) return;
  // Set before the attempt, so failed writes are spaced out as well. After one at 9.5 s, a change
  // at 10.0 s waits for a frame later than 10.5 s.
  saved_at_ = now_seconds;
  // A failed write keeps the old copy, so the record is offered again a second later.
  if (save(tune)) saved_ = tune;
}

// Writes without the one-second wait, so a change made since the last write is not lost on
// closing.
void Saver::close(const Tune& tune) {
  if (bench_) return;
  if (save(tune)) saved_ = tune;
}

}  // namespace kor::tune
