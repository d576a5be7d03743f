// The box file format, shared by the reader and the writer (and by the
// pennalo-box tool and the fuzz target). box_format.md beside this file
// describes the bytes; this header is the one place in code that knows them.
//
// A data file is a sequence of frames without a header:
//
//   u32 length L | key | value (absent in a deletion) | u32 CRC of bytes 0..L-5
//
// All integers are little-endian; numbers are IEEE-754 doubles. In an
// encrypted box the value part is IV + AES-256-CBC(value) and the CRC is
// seeded with the key CRC.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "box/box_cipher.h"
#include "box/box_value.h"
#include "box/type_adapter.h"

namespace pennalo::box::format {

// Frame layout.
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kCrcSize = 4;
inline constexpr std::uint32_t kMinFrameLength = kLengthSize + kCrcSize;

// First byte of a key.
inline constexpr std::uint8_t kIntKey = 0;
inline constexpr std::uint8_t kStringKey = 1;

// Type bytes of values.
inline constexpr std::uint8_t kNull = 0;
inline constexpr std::uint8_t kInt = 1;
inline constexpr std::uint8_t kDouble = 2;
inline constexpr std::uint8_t kBool = 3;
inline constexpr std::uint8_t kString = 4;
inline constexpr std::uint8_t kByteList = 5;
inline constexpr std::uint8_t kIntList = 6;
inline constexpr std::uint8_t kDoubleList = 7;
inline constexpr std::uint8_t kBoolList = 8;
inline constexpr std::uint8_t kStringList = 9;
inline constexpr std::uint8_t kList = 10;
inline constexpr std::uint8_t kMap = 11;
// 12 (references to other boxes) and 16-18 (date-time, big integer) are
// reserved by the format and not used here; they read as unknown.
inline constexpr std::uint8_t kFirstRecord = 32;  // record of adapter id N: 32 + N

// Values nest (lists, maps, records); deeper nesting is refused rather than
// recursing without bound on a hostile file.
inline constexpr int kMaxNesting = 256;

// Files of a box NAME in the home directory.
inline constexpr std::string_view kDataSuffix = ".kist";
inline constexpr std::string_view kCompactionSuffix = ".kistc";
inline constexpr std::string_view kLockSuffix = ".lock";

// Bytes cut off a damaged data file are kept first in NAME.kist.damaged-1
// (the newest; older ones move up to -2 and -3, the oldest beyond that is
// deleted), at most the first kMaxDamagedCopyBytes of them. The copy is
// written as NAME.kist.damaged-new and renamed into place once durable.
inline constexpr std::string_view kDamagedCopyInfix = ".damaged-";
inline constexpr std::string_view kDamagedCopyPending = "new";
inline constexpr int kMaxDamagedCopies = 3;
inline constexpr std::size_t kMaxDamagedCopyBytes = std::size_t{64} << 20;

// Writing and compaction.
inline constexpr std::size_t kWriteBufferSize = 4096;
inline constexpr std::size_t kCompactionBufferSize = 64000;
inline constexpr std::size_t kCompactionMinSuperseded = 60;  // more than this, and
inline constexpr double kCompactionRatio = 0.15;             // more than this share of live entries

// Messages printed on standard output while opening.
inline constexpr std::string_view kRestoringMessage = "Restoring compacted file.";
inline constexpr std::string_view kRecoveringMessage = "Recovering corrupted box.";
// Followed by the file name of the damaged copy.
inline constexpr std::string_view kKeptMessage = "Cut-off bytes kept in ";

// zlib's CRC-32 (reflected polynomial 0xEDB88320) continued from `seed`.
std::uint32_t crc32(std::uint32_t seed, std::span<const std::uint8_t> bytes);

inline std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace pennalo::box::format

namespace pennalo::box {

// Appends keys and values in the format's encoding. Records are written by
// the adapter registered for their type; without one, writing throws
// BoxError("Cannot write, unknown type: T. Did you forget to register an adapter?").
class BinaryWriter {
 public:
  BinaryWriter(Bytes& out, const AdapterRegistry& adapters) : out_(out), adapters_(adapters) {}

  void writeByte(std::uint8_t b) { out_.push_back(b); }
  void writeU32(std::uint32_t v);
  void writeDouble(double v);
  // Byte count, then the bytes. Refuses text that is not UTF-8.
  void writeUtf8(std::string_view text);
  void writeKey(const BoxKey& key);
  // Type byte, then the payload.
  void writeValue(const BoxValue& value);

 private:
  void writeCount(std::size_t count);
  void appendBytes(const void* data, std::size_t size);

  Bytes& out_;
  const AdapterRegistry& adapters_;
  int depth_ = 0;
};

// Reads keys and values from a byte range. Every read is bounds-checked and
// throws BoxFormatError when the range ends early or the content is invalid;
// a count is checked against the bytes left before anything is allocated.
class BinaryReader {
 public:
  BinaryReader(std::span<const std::uint8_t> data, const AdapterRegistry& adapters)
      : data_(data), adapters_(adapters) {}

  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }

  std::uint8_t readByte();
  std::uint32_t readU32();
  double readDouble();
  std::string readUtf8();
  BoxKey readKey();
  BoxValue readValue();
  // Reads past a value that holds no records and no nested values (null,
  // numbers, booleans, texts, byte lists, typed lists) and checks it exactly
  // as readValue would, with the same errors, without building it. Returns
  // false and reads nothing when the value is of another kind.
  bool skipFlatValue();

 private:
  void need(std::size_t n) const;
  // Byte count, then checked UTF-8; a view of the bytes read.
  std::string_view readUtf8View();
  // A count of elements that each take at least `minSize` bytes.
  std::uint32_t readCount(std::size_t minSize);
  std::int64_t readIntAsDouble();
  BoxValue readValueOfType(std::uint8_t type);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  const AdapterRegistry& adapters_;
  int depth_ = 0;
};

namespace format {

// Appends one frame: a value frame when `value` is given, else a deletion
// frame. Returns the frame's length. Throws BoxError when the value cannot be
// written (no adapter) or the frame would exceed 4 GiB.
std::uint32_t appendFrame(Bytes& out, const BoxKey& key, const BoxValue* value,
                          const AdapterRegistry& adapters, const BoxCipher* cipher);

// The length of the intact frame at `offset` of `file`, or nothing when the
// frame is broken: fewer than 4 bytes left, a length below 8 or beyond the
// end of the file, or a CRC (seeded with `seed`) that does not match.
std::optional<std::uint32_t> checkFrame(std::span<const std::uint8_t> file, std::size_t offset,
                                        std::uint32_t seed);

struct DecodedFrame {
  BoxKey key;
  std::optional<BoxValue> value;  // nothing: a deletion (unless `deferred`)
  // The frame holds a value that was checked but not built: decoding the
  // frame again (without deferring) yields it and cannot fail.
  bool deferred = false;
};

// When a frame's value may be left unbuilt.
enum class Defer {
  never,
  // Flat values (BinaryReader::skipFlatValue) of a plain box; records,
  // lists, maps and enciphered values are always built, since reading them
  // runs adapters or the cipher.
  flatPlainValues,
};

// Reads key and value of an intact frame (as checkFrame found it). Throws
// BoxFormatError for content that cannot be read; deferring a value changes
// no error.
DecodedFrame decodeFrame(std::span<const std::uint8_t> frame, const AdapterRegistry& adapters,
                         const BoxCipher* cipher, Defer defer = Defer::never);

struct ScanResult {
  std::size_t frames = 0;       // intact frames read
  std::size_t validLength = 0;  // bytes before the first broken frame
  bool broken = false;          // a broken frame was found at validLength
};

// Reads the frames of a whole data file from the start, calling `onFrame` for
// each intact one, and stops at the first broken frame. A content error in
// an intact frame throws BoxFormatError with the frame's offset.
ScanResult scanFrames(std::span<const std::uint8_t> file, const AdapterRegistry& adapters,
                      const BoxCipher* cipher,
                      const std::function<void(std::size_t offset, std::uint32_t length,
                                               DecodedFrame&& frame)>& onFrame,
                      Defer defer = Defer::never);

struct SalvageResult {
  std::size_t frames = 0;         // intact frames found
  std::size_t skippedBytes = 0;   // bytes that belong to no intact frame
  std::size_t contentErrors = 0;  // frames with a matching CRC but unreadable content
};

// Finds the intact frames anywhere in `bytes` (the cut-off part of a damaged
// data file): where no intact frame starts, it moves on one byte and looks
// again, so the frames after a damaged one are found. Calls `onFrame` for
// each, in file order. Never throws for content; frames whose content cannot
// be read are counted and skipped.
SalvageResult salvageFrames(std::span<const std::uint8_t> bytes, const AdapterRegistry& adapters,
                            const BoxCipher* cipher,
                            const std::function<void(std::size_t offset, std::uint32_t length,
                                                     DecodedFrame&& frame)>& onFrame);

}  // namespace format
}  // namespace pennalo::box
