#include "content/blobs.h"

extern "C" {
extern const std::uint8_t kor_blob_grain_bank[];
extern const std::uint64_t kor_blob_grain_bank_size;
extern const std::uint8_t kor_blob_voice_pack[];
extern const std::uint64_t kor_blob_voice_pack_size;
extern const std::uint8_t kor_blob_mech_model[];
extern const std::uint64_t kor_blob_mech_model_size;
extern const std::uint8_t kor_blob_skin_colour[];
extern const std::uint64_t kor_blob_skin_colour_size;
extern const std::uint8_t kor_blob_skin_normal[];
extern const std::uint64_t kor_blob_skin_normal_size;
extern const std::uint8_t kor_blob_skin_code[];
extern const std::uint64_t kor_blob_skin_code_size;
}

namespace kor::content {

std::span<const std::uint8_t> grain_bank() {
  return {kor_blob_grain_bank, static_cast<std::size_t>(kor_blob_grain_bank_size)};
}

std::span<const std::uint8_t> voice_pack() {
  return {kor_blob_voice_pack, static_cast<std::size_t>(kor_blob_voice_pack_size)};
}

std::span<const std::uint8_t> mech_model() {
  return {kor_blob_mech_model, static_cast<std::size_t>(kor_blob_mech_model_size)};
}

std::span<const std::uint8_t> skin_colour_map() {
  return {kor_blob_skin_colour, static_cast<std::size_t>(kor_blob_skin_colour_size)};
}

std::span<const std::uint8_t> skin_normal_map() {
  return {kor_blob_skin_normal, static_cast<std::size_t>(kor_blob_skin_normal_size)};
}

std::span<const std::uint8_t> skin_code_map() {
  return {kor_blob_skin_code, static_cast<std::size_t>(kor_blob_skin_code_size)};
}

}  // namespace kor::content
