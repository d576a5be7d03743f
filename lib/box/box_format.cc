/*
 * Encodes and decodes box values and frames. BinaryWriter appends type-tagged values to a byte
 * vector and BinaryReader walks a span back. Both count nesting with DepthGuard and reach records
 * through the AdapterRegistry by type id. A frame holds a length field, a key, an optional value
 * (enciphered as a whole when a BoxCipher is given) and a CRC-32 seeded with the cipher's key CRC
 * or 0. scanFrames reads frames in order and stops at the first one that fails its length or CRC
 * check, while salvageFrames slides byte by byte to find intact frames in damaged data.
 */
#include "box/box_format.h"

#include <isa-l/crc.h>

#include <bit>
#include <cmath>
#include <limits>

namespace pennalo::box {
namespace {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

std::uint64_t doubleBits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct DepthGuard {
  explicit DepthGuard(int& depth) : depth_(depth) {
    // The level is counted before the check, so kMaxNesting is the deepest nesting allowed. The
    // decrement before throwing is needed because the destructor of a constructor that throws
    // never runs.
    if (++depth_ > format::kMaxNesting) {
      --depth_;
      throw BoxFormatError("Values are nested too deeply");
    }
  }
  ~DepthGuard() { --depth_; }
  int& depth_;
};

}  // namespace

namespace format {

// ISA-L's CRC-32 is zlib's (same polynomial, same pre- and post-inversion,
// so crc32_gzip_refl(seed, ...) == zlib's crc32(seed, ...)); it folds with
// carry-less multiplication where the CPU has it, about ten times faster
// than zlib's tables on the ~1 KiB frames the app writes, and every frame is
// checked on each opening.
std::uint32_t crc32(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
  return crc32_gzip_refl(seed, bytes.data(), bytes.size());
}

}  // namespace format

// --- writing ---------------------------------------------------------------

void BinaryWriter::writeU32(std::uint32_t v) {
  std::size_t at = out_.size();
  out_.resize(at + 4);
  format::writeU32(out_.data() + at, v);
}

void BinaryWriter::writeDouble(double v) {
  // Bytes are written least significant first whatever the host order, and readDouble reassembles
  // them the same way.
  std::uint64_t bits = doubleBits(v);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void BinaryWriter::writeCount(std::size_t count) {
  // Counts are stored as 32-bit values, so a larger list or text is refused rather than truncated.
  if (count > std::numeric_limits<std::uint32_t>::max())
    throw BoxError("Cannot write a list or text of more than 4294967295 elements");
  writeU32(static_cast<std::uint32_t>(count));
}

void BinaryWriter::writeUtf8(std::string_view text) {
  if (!isValidUtf8(text)) throw BoxError("Cannot write a string that is not valid UTF-8");
  writeCount(text.size());
  appendBytes(text.data(), text.size());
}

void BinaryWriter::appendBytes(const void* data, std::size_t size) {
  // One copy of the whole range (an element-wise insert from char to byte
  // iterators is not).
  std::size_t at = out_.size();
  out_.resize(at + size);
  if (size > 0) std::memcpy(out_.data() + at, data, size);
}

void BinaryWriter::writeKey(const BoxKey& key) {
  if (key.isInt()) {
    writeByte(format::kIntKey);
    writeU32(key.asInt());
  } else {
    const std::string& s = key.asString();  // BoxKey guarantees at most 255 bytes
    writeByte(format::kStringKey);
    writeByte(static_cast<std::uint8_t>(s.size()));
    // A string key is the kind byte, one length byte and the raw bytes, so "ab" takes 4 bytes. An
    // integer key always takes 5.
    appendBytes(s.data(), s.size());
  }
}

void BinaryWriter::writeValue(const BoxValue& value) {
  DepthGuard guard(depth_);
  using K = BoxValue::Kind;
  switch (value.kind()) {
    case K::null:
      writeByte(format::kNull);
      return;
    case K::integer:
      writeByte(format::kInt);
      // Integers use the same 8-byte double encoding as kDouble and differ only in the type byte.
      // The conversion rounds magnitudes above 2^53.
      writeDouble(static_cast<double>(value.asInt()));
      return;
    case K::floating:
      writeByte(format::kDouble);
      writeDouble(value.asDouble());
      return;
    case K::boolean:
      writeByte(format::kBool);
      writeByte(value.asBool() ? 1 : 0);
      return;
    case K::string:
      writeByte(format::kString);
      writeUtf8(value.asString());
      return;
    case K::bytes: {
      const Bytes& b = value.asBytes();
      writeByte(format::kByteList);
      writeCount(b.size());
      appendBytes(b.data(), b.size());
      return;
    }
    case K::intList:
      writeByte(format::kIntList);
      writeCount(value.asIntList().size());
      for (auto v : value.asIntList()) writeDouble(static_cast<double>(v));
      return;
    case K::doubleList:
      writeByte(format::kDoubleList);
      writeCount(value.asDoubleList().size());
      for (auto v : value.asDoubleList()) writeDouble(v);
      return;
    case K::boolList:
      writeByte(format::kBoolList);
      writeCount(value.asBoolList().size());
      for (bool v : value.asBoolList()) writeByte(v ? 1 : 0);
      return;
    case K::stringList:
      writeByte(format::kStringList);
      writeCount(value.asStringList().size());
      for (const auto& s : value.asStringList()) writeUtf8(s);
      return;
    case K::list:
      writeByte(format::kList);
      writeCount(value.asList().size());
      for (const auto& v : value.asList()) writeValue(v);
      return;
    case K::map:
      // The count is the number of pairs. Each key and each value is a complete tagged value, and
      // the key is written first.
      writeByte(format::kMap);
      writeCount(value.asMap().size());
      for (const auto& [k, v] : value.asMap()) {
        writeValue(k);
        writeValue(v);
      }
      return;
    case K::record: {
      const BoxRecord& r = value.asRecord();
      const TypeAdapterBase* adapter = adapters_.byType(r.type);
      if (adapter == nullptr)
        throw BoxError("Cannot write, unknown type: " + typeName(r.type.name()) +
                       ". Did you forget to register an adapter?");
      // Record type bytes start at kFirstRecord, offset by the adapter's type id, and
      // readValueOfType reverses this.
      writeByte(static_cast<std::uint8_t>(format::kFirstRecord + adapter->typeId()));
      adapter->writeRecord(*this, r.object.get());
      return;
    }
  }
}

// --- reading ---------------------------------------------------------------

void BinaryReader::need(std::size_t n) const {
  if (remaining() < n) throw BoxFormatError("Not enough bytes available");
}

std::uint8_t BinaryReader::readByte() {
  need(1);
  return data_[pos_++];
}

std::uint32_t BinaryReader::readU32() {
  need(4);
  std::uint32_t v = format::readU32(data_.data() + pos_);
  pos_ += 4;
  return v;
}

double BinaryReader::readDouble() {
  need(8);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t(data_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

std::uint32_t BinaryReader::readCount(std::size_t minSize) {
  std::uint32_t count = readU32();
  // Counts the remaining bytes could not hold at minSize bytes per element are rejected before
  // anything is allocated. For example, a count of 1000 with minSize 8 and 100 bytes left fails
  // because 1000 > 12. Dividing avoids overflowing count times minSize, and minSize 0 skips the
  // check.
  if (minSize > 0 && count > remaining() / minSize)
    throw BoxFormatError("Not enough bytes available");
  return count;
}

std::string_view BinaryReader::readUtf8View() {
  std::uint32_t n = readCount(1);
  // The view points into the reader's span, so it is valid only while that buffer lives.
  // readCount(1) has already checked that n bytes remain.
  std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += n;
  if (!isValidUtf8(s)) throw BoxFormatError("A string is not valid UTF-8");
  return s;
}

std::string BinaryReader::readUtf8() { return std::string(readUtf8View()); }

std::int64_t BinaryReader::readIntAsDouble() {
  double d = readDouble();
  // Integers are stored as doubles; like a conversion to int, the fraction is
  // dropped. Values that no 64-bit integer can hold are content errors.
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    throw BoxFormatError("An integer value is out of range");
  // The conversion truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. The bounds above are
  // plus and minus 2^63.
  return static_cast<std::int64_t>(d);
}

BoxKey BinaryReader::readKey() {
  std::uint8_t kind = readByte();
  if (kind == format::kIntKey) return BoxKey(readU32());
  if (kind == format::kStringKey) {
    std::uint8_t n = readByte();
    need(n);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    if (!isValidUtf8(s)) throw BoxFormatError("A string key is not valid UTF-8");
    return BoxKey(std::move(s));
  }
  throw BoxFormatError("Unsupported key type. Frame might be corrupted.");
}

BoxValue BinaryReader::readValue() {
  DepthGuard guard(depth_);
  return readValueOfType(readByte());
}

bool BinaryReader::skipFlatValue() {
  // Consumes a flat value without building it and returns true. It returns false, with pos_
  // untouched, when no bytes are left or the type byte is a list, map, record or unknown, and the
  // caller then reads the value in full. Integers and strings are still validated while skipped,
  // so a deferred value raises the same content errors that reading it would.
  if (remaining() == 0) return false;
  switch (data_[pos_]) {
    case format::kNull:
      ++pos_;
      return true;
    case format::kInt:
      ++pos_;
      readIntAsDouble();
      return true;
    case format::kDouble:
      ++pos_;
      need(8);
      pos_ += 8;
      return true;
    case format::kBool:
      ++pos_;
      need(1);
      ++pos_;
      return true;
    case format::kString:
      ++pos_;
      readUtf8View();
      return true;
    case format::kByteList:
    case format::kBoolList:
      ++pos_;
      // readCount(1) has checked that count bytes remain, so the jump stays inside the data.
      pos_ += readCount(1);
      return true;
    case format::kIntList: {
      ++pos_;
      std::uint32_t n = readCount(8);
      for (std::uint32_t i = 0; i < n; ++i) readIntAsDouble();
      return true;
    }
    case format::kDoubleList:
      ++pos_;
      // readCount(8) guarantees that 8 * n bytes remain, so the jump stays in range.
      pos_ += std::size_t{8} * readCount(8);
      return true;
    case format::kStringList: {
      ++pos_;
      std::uint32_t n = readCount(4);
      for (std::uint32_t i = 0; i < n; ++i) readUtf8View();
      return true;
    }
    default:
      return false;
  }
}

BoxValue BinaryReader::readValueOfType(std::uint8_t type) {
  switch (type) {
    case format::kNull:
      return BoxValue();
    case format::kInt:
      return BoxValue(readIntAsDouble());
    case format::kDouble:
      return BoxValue(readDouble());
    case format::kBool:
      return BoxValue(readByte() != 0);
    case format::kString:
      return BoxValue(readUtf8());
    case format::kByteList: {
      std::uint32_t n = readCount(1);
      Bytes b(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
              data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
      pos_ += n;
      return BoxValue(std::move(b));
    }
    case format::kIntList: {
      std::uint32_t n = readCount(8);
      std::vector<std::int64_t> v;
      v.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) v.push_back(readIntAsDouble());
      return BoxValue(std::move(v));
    }
    case format::kDoubleList: {
      std::uint32_t n = readCount(8);
      std::vector<double> v;
      v.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) v.push_back(readDouble());
      return BoxValue(std::move(v));
    }
    case format::kBoolList: {
      std::uint32_t n = readCount(1);
      std::vector<bool> v(n);
      // No per-element bounds check is needed because readCount(1) proved that n bytes remain.
      for (std::uint32_t i = 0; i < n; ++i) v[i] = data_[pos_ + i] != 0;
      pos_ += n;
      return BoxValue(std::move(v));
    }
    case format::kStringList: {
      std::uint32_t n = readCount(4);
      std::vector<std::string> v;
      v.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) v.push_back(readUtf8());
      return BoxValue(std::move(v));
    }
    case format::kList: {
      // minSize is 1 because every element holds at least its type byte. A map pair holds at least
      // two, hence readCount(2) below.
      std::uint32_t n = readCount(1);
      BoxList v;
      v.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) v.push_back(readValue());
      return BoxValue(std::move(v));
    }
    case format::kMap: {
      std::uint32_t n = readCount(2);
      BoxMap v;
      v.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        // The key is read into its own variable first because the order in which function
        // arguments are evaluated is unspecified. Reading both inside emplace_back could swap key
        // and value.
        BoxValue k = readValue();
        v.emplace_back(std::move(k), readValue());
      }
      return BoxValue(std::move(v));
    }
    default:
      break;
  }
  // A type byte below kFirstRecord that matched no case above gets no adapter and is rejected.
  const TypeAdapterBase* adapter =
      type >= format::kFirstRecord
          ? adapters_.byId(static_cast<std::uint8_t>(type - format::kFirstRecord))
          : nullptr;
  if (adapter == nullptr)
    throw BoxFormatError("Cannot read, unknown typeId: " + std::to_string(type) +
                         ". Did you forget to register an adapter?");
  std::shared_ptr<const void> object;
  try {
    object = adapter->readRecord(*this);
  } catch (const BoxFormatError&) {
    throw;
  } catch (const std::exception& e) {
    throw BoxFormatError("Cannot read a record of type id " + std::to_string(adapter->typeId()) +
                         " (" + adapter->recordTypeName() + "): " + e.what());
  }
  return BoxValue(BoxRecord{adapter->recordType(), std::move(object)});
}

// --- frames ----------------------------------------------------------------

namespace format {

std::uint32_t appendFrame(Bytes& out, const BoxKey& key, const BoxValue* value,
                          const AdapterRegistry& adapters, const BoxCipher* cipher) {
  // The frame is a 32-bit length, the key, then the value (or, with a cipher, IV and ciphertext),
  // then a CRC-32. The length counts the whole frame, including its own field and the CRC.
  std::size_t start = out.size();
  out.resize(start + kLengthSize);
  BinaryWriter writer(out, adapters);
  writer.writeKey(key);
  // A null value writes a key-only frame, which decodeFrame returns with no value.
  if (value != nullptr) {
    if (cipher != nullptr) {
      // The value is serialised into a separate buffer and enciphered as one piece. The key itself
      // is never enciphered.
      Bytes plain;
      BinaryWriter plainWriter(plain, adapters);
      plainWriter.writeValue(*value);
      cipher->encrypt(plain, out);
    } else {
      writer.writeValue(*value);
    }
  }
  std::size_t length = out.size() - start + kCrcSize;
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    // The partial frame is dropped, so out is left as the call found it.
    out.resize(start);
    throw BoxError("Cannot write a frame larger than 4 GiB");
  }
  writeU32(out.data() + start, static_cast<std::uint32_t>(length));
  std::uint32_t seed = cipher != nullptr ? cipher->keyCrc() : 0;
  // The CRC covers the length field, the key and the payload. It is seeded with the cipher's key
  // CRC, or 0 without a cipher.
  std::uint32_t crc = crc32(seed, std::span(out.data() + start, length - kCrcSize));
  out.resize(out.size() + kCrcSize);
  writeU32(out.data() + out.size() - kCrcSize, crc);
  return static_cast<std::uint32_t>(length);
}

std::optional<std::uint32_t> checkFrame(std::span<const std::uint8_t> file, std::size_t offset,
                                        std::uint32_t seed) {
  // The first test keeps file.size() - offset from wrapping around. Either test returns nullopt
  // when not even a length field is left.
  if (offset > file.size() || file.size() - offset < kLengthSize) return std::nullopt;
  std::uint32_t length = readU32(file.data() + offset);
  // A frame shorter than the minimum or running past the end of the data is treated as broken
  // rather than read.
  if (length < kMinFrameLength || length > file.size() - offset) return std::nullopt;
  // The stored CRC is read after the checksum has streamed through the
  // frame: read first, it is a cache miss for every frame of an opening.
  std::uint32_t crc = crc32(seed, file.subspan(offset, length - kCrcSize));
  if (crc != readU32(file.data() + offset + length - kCrcSize)) return std::nullopt;
  return length;
}

DecodedFrame decodeFrame(std::span<const std::uint8_t> frame, const AdapterRegistry& adapters,
                         const BoxCipher* cipher, Defer defer) {
  // Reader positions count from the byte after the length field, which is why valueBytes adds
  // kLengthSize back.
  BinaryReader reader(frame.subspan(kLengthSize, frame.size() - kMinFrameLength), adapters);
  BoxKey key = reader.readKey();
  if (reader.remaining() == 0) return DecodedFrame{std::move(key), std::nullopt};
  auto valueBytes = frame.subspan(kLengthSize + reader.position(), reader.remaining());
  if (cipher != nullptr) {
    // With a cipher, everything after the key is IV and ciphertext. It is decrypted in one piece
    // before the value is parsed from the plain bytes.
    Bytes plain = cipher->decrypt(valueBytes);
    BinaryReader plainReader(plain, adapters);
    return DecodedFrame{std::move(key), plainReader.readValue()};
  }
  // Bytes after the value inside an intact frame are ignored, as the frame
  // length, not the value, says where the next frame starts.
  if (defer == Defer::flatPlainValues && reader.skipFlatValue())
    return DecodedFrame{std::move(key), std::nullopt, true};
  // The deferred result above sets its third field to tell a skipped value from an absent one.
  // This line is reached when deferral is off or the value is a container or record that
  // skipFlatValue left unread.
  return DecodedFrame{std::move(key), reader.readValue()};
}

ScanResult scanFrames(
    std::span<const std::uint8_t> file, const AdapterRegistry& adapters, const BoxCipher* cipher,
    const std::function<void(std::size_t, std::uint32_t, DecodedFrame&&)>& onFrame, Defer defer) {
  ScanResult result;
  std::uint32_t seed = cipher != nullptr ? cipher->keyCrc() : 0;
  std::size_t offset = 0;
  while (offset < file.size()) {
    auto length = checkFrame(file, offset, seed);
    if (!length) {
      // A frame that fails its length or CRC check ends the scan, and validLength then marks the
      // end of the last intact frame. For example, intact frames of 40 and 50 bytes followed by 10
      // bad bytes give 2 frames, validLength 90 and broken set.
      result.broken = true;
      break;
    }
    // This placeholder lets frame exist outside the try. It is always overwritten before onFrame
    // sees it.
    DecodedFrame frame{BoxKey(0u), std::nullopt};
    try {
      frame = decodeFrame(file.subspan(offset, *length), adapters, cipher, defer);
    } catch (const BoxFormatError& e) {
      // A content error in an intact frame is not treated as breakage: it propagates, with the
      // frame's offset added to the message.
      throw BoxFormatError(std::string(e.what()) + " (frame at offset " + std::to_string(offset) +
                           ")");
    }
    onFrame(offset, *length, std::move(frame));
    ++result.frames;
    offset += *length;
  }
  result.validLength = offset;
  return result;
}

SalvageResult salvageFrames(
    std::span<const std::uint8_t> bytes, const AdapterRegistry& adapters, const BoxCipher* cipher,
    const std::function<void(std::size_t, std::uint32_t, DecodedFrame&&)>& onFrame) {
  SalvageResult result;
  std::uint32_t seed = cipher != nullptr ? cipher->keyCrc() : 0;
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    // A frame's key starts with one of two bytes: a cheap test that spares
    // most CRC computations while resynchronising.
    bool keyByte =
        bytes.size() - offset > kLengthSize &&
        (bytes[offset + kLengthSize] == kIntKey || bytes[offset + kLengthSize] == kStringKey);
    // The size test above keeps the key-byte index inside the data. Only an intact frame that also
    // decodes is accepted, and the search then jumps past it. Otherwise it moves on by one byte,
    // so a frame with a content error is counted and its bytes are then searched like any other
    // damage.
    if (auto length = keyByte ? checkFrame(bytes, offset, seed) : std::nullopt) {
      std::optional<DecodedFrame> frame;
      try {
        // No Defer argument is passed, so decodeFrame uses its declared default.
        frame = decodeFrame(bytes.subspan(offset, *length), adapters, cipher);
      } catch (const BoxFormatError&) {
        ++result.contentErrors;
      }
      if (frame) {
        onFrame(offset, *length, std::move(*frame));
        ++result.frames;
        offset += *length;
        continue;
      }
    }
    ++result.skippedBytes;
    ++offset;
  }
  return result;
}

}  // namespace format
}  // namespace pennalo::box
