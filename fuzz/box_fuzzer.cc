// libFuzzer target for the box frame reader, plain and encrypted.
//
// Input: one mode byte, then the bytes of a data file.
//   bit 0  the box is encrypted (a fixed test key)
//   bit 1  the frame CRCs are recomputed first, so that mutations reach the
//          key, value and padding decoders instead of stopping at the CRC
// Every intact plain frame is also written back and read again: the second
// encoding must equal the first. A plain file is also read the way the store
// opens it, with flat values only checked: that must find the same frames and
// the same error, and every frame left unbuilt must then read without one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "box/box_format.h"

namespace {

using namespace pennalo::box;

// Any record: its payload kept as one value (as the app's adapters write).
struct Payload {
  BoxValue value;
};
class PayloadAdapter : public TypeAdapter<Payload> {
 public:
  using TypeAdapter::TypeAdapter;
  Payload read(BinaryReader& reader) const override { return {reader.readValue()}; }
  void write(BinaryWriter& writer, const Payload& p) const override { writer.writeValue(p.value); }
};

const AdapterRegistry& adapters() {
  static const AdapterRegistry registry = [] {
    AdapterRegistry r;
    for (int id : {0, 1, 5}) r.add(std::make_shared<PayloadAdapter>(id));
    return r;
  }();
  return registry;
}

const BoxCipher& cipher() {
  static const BoxCipher c = BoxCipher::fromText("0123456789abcdef0123456789ABCDEF");
  return c;
}

void fixCrcs(Bytes& file, std::uint32_t seed) {
  std::size_t at = 0;
  while (file.size() - at >= format::kLengthSize) {
    std::uint32_t length = format::readU32(file.data() + at);
    if (length < format::kMinFrameLength || length > file.size() - at) return;
    std::uint32_t crc = format::crc32(seed, std::span(file.data() + at, length - format::kCrcSize));
    format::writeU32(file.data() + at + length - format::kCrcSize, crc);
    at += length;
  }
}

void roundTrip(const format::DecodedFrame& frame) {
  if (!frame.value) return;
  Bytes first;
  format::appendFrame(first, frame.key, &*frame.value, adapters(), nullptr);
  format::DecodedFrame again = format::decodeFrame(first, adapters(), nullptr);
  Bytes second;
  format::appendFrame(second, again.key, &*again.value, adapters(), nullptr);
  if (first != second) std::abort();
}

// What a scan of `file` found: its error, or its frames and valid length.
std::string scanOutcome(const Bytes& file, format::Defer defer) {
  std::string outcome;
  try {
    auto scan = format::scanFrames(
        file, adapters(), nullptr,
        [&](std::size_t offset, std::uint32_t length, format::DecodedFrame&& frame) {
          outcome += std::to_string(offset) + (frame.value || frame.deferred ? "+" : "-");
          if (frame.deferred &&
              !format::decodeFrame(std::span(file).subspan(offset, length), adapters(), nullptr)
                   .value)
            std::abort();
        },
        defer);
    return outcome + " valid " + std::to_string(scan.validLength);
  } catch (const BoxError& e) {
    return outcome + " error " + e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool encrypted = (data[0] & 1) != 0;
  const BoxCipher* key = encrypted ? &cipher() : nullptr;
  Bytes file(data + 1, data + size);
  if ((data[0] & 2) != 0) fixCrcs(file, encrypted ? cipher().keyCrc() : 0);
  try {
    auto scan = format::scanFrames(file, adapters(), key,
                                   [&](std::size_t, std::uint32_t, format::DecodedFrame&& frame) {
                                     if (!encrypted) roundTrip(frame);
                                   });
    if (scan.validLength > file.size()) std::abort();
  } catch (const BoxError&) {
    // Content errors are the reader's answer to bad input.
  }
  if (!encrypted &&
      scanOutcome(file, format::Defer::never) != scanOutcome(file, format::Defer::flatPlainValues))
    std::abort();
  return 0;
}
