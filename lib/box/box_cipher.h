// The cipher of encrypted boxes: AES-256-CBC with PKCS#7 padding and a fresh
// random initialisation vector per value, and the key CRC that seeds the
// frame CRCs of an encrypted box. Immutable after construction; safe to use
// from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "box/box_value.h"

namespace pennalo::box {

class BoxCipher {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kIvSize = 16;
  static constexpr std::size_t kBlockSize = 16;

  // Throws BoxError("The encryption key has to be a 32 byte (256 bit) array.")
  // for any other length.
  explicit BoxCipher(std::span<const std::uint8_t> key);
  // The key as 64 hexadecimal digits.
  static BoxCipher fromHex(std::string_view hex);
  // The key as text whose characters are the key bytes (the legacy key).
  static BoxCipher fromText(std::string_view text);

  // CRC-32 (seed 0) of the SHA-256 digest of the key.
  std::uint32_t keyCrc() const { return keyCrc_; }

  // Appends the IV and the enciphered, padded `plain` to `out`.
  void encrypt(std::span<const std::uint8_t> plain, Bytes& out) const;
  // Deciphers IV + ciphertext and strips the padding. Throws BoxFormatError
  // ("Invalid or corrupted pad block") on bad padding or a bad length.
  Bytes decrypt(std::span<const std::uint8_t> data) const;

  // The enciphered size of a plain value of `plainSize` bytes, IV included.
  static std::size_t encryptedSize(std::size_t plainSize) {
    return kIvSize + (plainSize / kBlockSize + 1) * kBlockSize;
  }

 private:
  std::array<std::uint8_t, kKeySize> key_{};
  std::uint32_t keyCrc_ = 0;
};

}  // namespace pennalo::box
