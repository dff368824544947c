#pragma once
// WorldEvent: what a tick tells the rest of the game (sounds, noises, impacts,
// notices, highlights). It is kept in its stored 36-byte form: the kind at byte 0,
// an optional variant byte at byte 1, and 4-byte fields at offsets 4 to 32. The
// recorder, the replay and the run report keep these bytes as they are, so each
// appending stage writes exactly the offsets it documents.
#include <array>
#include <cstdint>
#include <cstring>

namespace kor {

namespace event_kind {
// 0 to 45 are the audio engine's sound kinds.
inline constexpr std::uint8_t kSoundCount = 46;
inline constexpr std::uint8_t kNoise = 46;
inline constexpr std::uint8_t kImpact = 47;
inline constexpr std::uint8_t kShake = 48;
inline constexpr std::uint8_t kBlast = 49;
inline constexpr std::uint8_t kNotice = 50;
inline constexpr std::uint8_t kHighlight = 51;
}  // namespace event_kind

// Codes of Notice (byte 4 of the record).
namespace notice {
inline constexpr std::uint8_t kBotDestroyed = 0;
inline constexpr std::uint8_t kPlayerDestroyed = 1;
inline constexpr std::uint8_t kPlayerRespawned = 2;
inline constexpr std::uint8_t kWaveArrived = 3;
inline constexpr std::uint8_t kWaveCleared = 4;
inline constexpr std::uint8_t kRunWon = 5;
inline constexpr std::uint8_t kRunLost = 6;
inline constexpr std::uint8_t kOverheat = 7;
inline constexpr std::uint8_t kDodgeCredited = 8;
inline constexpr std::uint8_t kShellNearPlayer = 9;
inline constexpr std::uint8_t kPlayerKicked = 10;
inline constexpr std::uint8_t kPlayerLostPart = 11;
inline constexpr std::uint8_t kEnemyLostPart = 12;
inline constexpr std::uint8_t kFrontMoves = 13;
inline constexpr std::uint8_t kFrontEntered = 14;
inline constexpr std::uint8_t kFrontLeft = 15;
inline constexpr std::uint8_t kCacheApproached = 16;
inline constexpr std::uint8_t kCacheDugFree = 17;
inline constexpr std::uint8_t kCacheCollected = 18;
inline constexpr std::uint8_t kIceFirst = 19;  // 19 to 22
inline constexpr std::uint8_t kIceLast = 22;
inline constexpr std::uint8_t kFarmFirst = 23;  // 23, 24
inline constexpr std::uint8_t kFarmLast = 24;
inline constexpr std::uint8_t kTurbineHit = 25;
inline constexpr std::uint8_t kVolcanoFirst = 26;  // 26 to 29
inline constexpr std::uint8_t kVolcanoLast = 29;
inline constexpr std::uint8_t kWiresSnapped = 30;
inline constexpr std::uint8_t kMedalBit = 31;
inline constexpr std::uint8_t kTutorialStep = 32;
inline constexpr std::uint8_t kTutorialHint = 33;
inline constexpr std::uint8_t kCount = 34;
}  // namespace notice

// Codes of Highlight (byte 4 of the record).
namespace highlight {
inline constexpr std::uint8_t kMechDestroyed = 0;
inline constexpr std::uint8_t kBuildingCollapse = 1;
inline constexpr std::uint8_t kPortFirst = 2;  // 2, 3
inline constexpr std::uint8_t kPortLast = 3;
inline constexpr std::uint8_t kCarExplodes = 4;
inline constexpr std::uint8_t kStompNearPlayer = 5;
inline constexpr std::uint8_t kFarmFirst = 6;  // 6, 7
inline constexpr std::uint8_t kFarmLast = 7;
inline constexpr std::uint8_t kVolcano = 8;
inline constexpr std::uint8_t kKick = 9;
inline constexpr std::uint8_t kRockShatters = 10;
inline constexpr std::uint8_t kWiresThrownOff = 11;
inline constexpr std::uint8_t kKnockedDown = 12;
inline constexpr std::uint8_t kCount = 13;
}  // namespace highlight

struct WorldEvent {  // 36 bytes
  std::array<std::uint8_t, 36> bytes{};

  std::uint8_t kind() const { return bytes[0]; }
  std::uint8_t variant() const { return bytes[1]; }
  std::uint8_t code() const { return bytes[4]; }  // Notice and Highlight

  std::uint8_t u8_at(int offset) const { return bytes[static_cast<std::size_t>(offset)]; }
  float f32_at(int offset) const { return load<float>(offset); }
  std::uint32_t u32_at(int offset) const { return load<std::uint32_t>(offset); }
  std::int32_t i32_at(int offset) const { return load<std::int32_t>(offset); }

  WorldEvent& put_u8(int offset, std::uint8_t v) {
    bytes[static_cast<std::size_t>(offset)] = v;
    return *this;
  }
  WorldEvent& put_f32(int offset, float v) { return store(offset, v); }
  WorldEvent& put_u32(int offset, std::uint32_t v) { return store(offset, v); }
  WorldEvent& put_i32(int offset, std::int32_t v) { return store(offset, v); }
  // Three f32 at offset, offset + 4, offset + 8.
  WorldEvent& put_point(int offset, float x, float y, float z) {
    return put_f32(offset, x).put_f32(offset + 4, y).put_f32(offset + 8, z);
  }

  bool operator==(const WorldEvent&) const = default;

  // A record of one kind with every payload byte 0.
  static WorldEvent of_kind(std::uint8_t kind) {
    WorldEvent e;
    e.bytes[0] = kind;
    return e;
  }
  // Sound event: variant at byte 1, position at 4, optional amount at 16.
  static WorldEvent sound(std::uint8_t kind, float x, float y, float z, std::uint8_t variant = 0) {
    return of_kind(kind).put_u8(1, variant).put_point(4, x, y, z);
  }
  static WorldEvent sound_amount(std::uint8_t kind, float x, float y, float z, float amount,
                                 std::uint8_t variant = 0) {
    return sound(kind, x, y, z, variant).put_f32(16, amount);
  }
  // Noise: x at 4, z at 8, radius at 12.
  static WorldEvent noise(float x, float z, float radius) {
    return of_kind(event_kind::kNoise).put_f32(4, x).put_f32(8, z).put_f32(12, radius);
  }
  // Impact: position at 4, size at 16, reach at 20.
  static WorldEvent impact(float x, float y, float z, float size, float reach) {
    return of_kind(event_kind::kImpact).put_point(4, x, y, z).put_f32(16, size).put_f32(20, reach);
  }
  // Shake: strength at 4.
  static WorldEvent shake(float strength) {
    return of_kind(event_kind::kShake).put_f32(4, strength);
  }
  // Blast: position at 4, strength at 16.
  static WorldEvent blast(float x, float y, float z, float strength) {
    return of_kind(event_kind::kBlast).put_point(4, x, y, z).put_f32(16, strength);
  }
  static WorldEvent notice(std::uint8_t code) {
    return of_kind(event_kind::kNotice).put_u8(4, code);
  }
  static WorldEvent highlight(std::uint8_t code) {
    return of_kind(event_kind::kHighlight).put_u8(4, code);
  }

 private:
  template <class T>
  T load(int offset) const {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
  }
  template <class T>
  WorldEvent& store(int offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof(T));
    return *this;
  }
};
static_assert(sizeof(WorldEvent) == 36);

}  // namespace kor
