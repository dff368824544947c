// libFuzzer target: any bytes through `read_report`, the reader of stored reports. A report it
// accepts must encode and decode back to itself.
#include <cstdint>
#include <cstdlib>

#include "report/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kor::Result<kor::report::Report> r = kor::report::read_report({data, size});
  if (!r) return 0;
  const kor::report::Bytes again = r->encode_to_vec();
  const kor::Result<kor::report::Report> back = kor::report::Report::decode(again);
  // NaN fields compare unequal to themselves, so the check is on the bytes.
  if (!back || back->encode_to_vec() != again) std::abort();
  return 0;
}
