#include "box_fixture.h"

#include <fstream>

#include "box/box_format.h"

namespace pennalo::box::testing {

BoxFixture::BoxFixture()
    : dir_(pennalo::testing::freshDirectory("box")), io_(std::make_shared<FaultIo>()) {
  reopenStore();
}

BoxFixture::~BoxFixture() = default;

void BoxFixture::closeStore() {
  if (store_) await(store_->closeAll());
  store_.reset();
}

void BoxFixture::reopenStore() {
  closeStore();
  store_ = std::make_unique<BoxStore>(io_);
  await(store_->init(dir_));
}

Bytes BoxFixture::bytes(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void BoxFixture::writeBytes(const std::string& name, const Bytes& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
}

std::uintmax_t BoxFixture::size(const std::string& name) const {
  return std::filesystem::file_size(file(name));
}

void BoxFixture::truncate(const std::string& name, std::uintmax_t newSize) const {
  std::filesystem::resize_file(file(name), newSize);
}

void BoxFixture::flipBit(const std::string& name, std::size_t offset, int bit) const {
  Bytes b = bytes(name);
  b.at(offset) ^= static_cast<std::uint8_t>(1u << bit);
  writeBytes(name, b);
}

void BoxFixture::append(const std::string& name, const Bytes& extra) const {
  Bytes b = bytes(name);
  b.insert(b.end(), extra.begin(), extra.end());
  writeBytes(name, b);
}

void BoxFixture::setU32(const std::string& name, std::size_t offset, std::uint32_t value) const {
  Bytes b = bytes(name);
  format::writeU32(b.data() + offset, value);
  writeBytes(name, b);
}

void BoxFixture::setByte(const std::string& name, std::size_t offset, std::uint8_t value) const {
  Bytes b = bytes(name);
  b.at(offset) = value;
  writeBytes(name, b);
}

void BoxFixture::fixCrc(const std::string& name, std::size_t offset, std::uint32_t seed) const {
  Bytes b = bytes(name);
  std::uint32_t length = format::readU32(b.data() + offset);
  std::uint32_t crc = format::crc32(seed, std::span(b.data() + offset, length - format::kCrcSize));
  format::writeU32(b.data() + offset + length - format::kCrcSize, crc);
  writeBytes(name, b);
}

std::vector<std::size_t> BoxFixture::frameOffsets(const std::string& name,
                                                  std::uint32_t seed) const {
  Bytes b = bytes(name);
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  while (auto length = format::checkFrame(b, at, seed)) {
    offsets.push_back(at);
    at += *length;
  }
  return offsets;
}

}  // namespace pennalo::box::testing
