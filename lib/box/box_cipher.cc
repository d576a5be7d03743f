/*
 * Wraps OpenSSL's AES-256-CBC for box values: encrypt appends a random IV followed by the padded
 * ciphertext, and decrypt reverses this but checks the PKCS#7 pad itself. Each call creates and
 * frees its own cipher context, so a BoxCipher holds only the key and its CRC between calls. The
 * frame code uses the key CRC, taken over the key's SHA-256 digest, as the CRC seed of encrypted
 * boxes.
 */
#include "box/box_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

#include "box/box_format.h"

namespace pennalo::box {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

Ctx newContext() {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw BoxError("Cannot create a cipher context");
  return ctx;
}

[[noreturn]] void badPad() { throw BoxFormatError("Invalid or corrupted pad block"); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BoxCipher::BoxCipher(std::span<const std::uint8_t> key) {
  if (key.size() != kKeySize)
    throw BoxError("The encryption key has to be a 32 byte (256 bit) array.");
  std::copy(key.begin(), key.end(), key_.begin());
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(key_.data(), key_.size(), digest);
  // Frame CRCs are seeded with this value, so frames written under another key, or with no key
  // (seed 0), fail their CRC check unless the checksums happen to coincide.
  keyCrc_ = format::crc32(0, digest);
}

BoxCipher BoxCipher::fromHex(std::string_view hex) {
  if (hex.size() != 2 * kKeySize)
    throw BoxError("The encryption key has to be a 32 byte (256 bit) array.");
  Bytes key(kKeySize);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    int hi = hexDigit(hex[2 * i]);
    int lo = hexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw BoxError("The encryption key is not hexadecimal");
    // Two digits make one byte, high digit first: "a3" gives 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return BoxCipher(key);
}

BoxCipher BoxCipher::fromText(std::string_view text) {
  // Each character is one key byte, so the text must be exactly 32 bytes long or the constructor
  // throws.
  return BoxCipher(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void BoxCipher::encrypt(std::span<const std::uint8_t> plain, Bytes& out) const {
  std::size_t start = out.size();
  // The worst case is reserved first: 20 plain bytes need 16 IV + 32 = 48 bytes, and 32 plain
  // bytes need 16 + 48 = 64 because a whole block of padding is added.
  out.resize(start + encryptedSize(plain.size()));
  std::uint8_t* iv = out.data() + start;
  if (RAND_bytes(iv, kIvSize) != 1) throw BoxError("The secure random source failed");
  auto ctx = newContext();
  int n1 = 0;
  int n2 = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_.data(), iv) != 1 ||
      EVP_EncryptUpdate(ctx.get(), iv + kIvSize, &n1, plain.data(),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), iv + kIvSize + n1, &n2) != 1)
    throw BoxError("Encryption failed");
  out.resize(start + kIvSize + static_cast<std::size_t>(n1 + n2));
}

Bytes BoxCipher::decrypt(std::span<const std::uint8_t> data) const {
  // The IV plus at least one whole block is required. Any other length cannot be CBC output and is
  // reported as a bad pad.
  if (data.size() < kIvSize + kBlockSize || (data.size() - kIvSize) % kBlockSize != 0) badPad();
  std::size_t cipherSize = data.size() - kIvSize;
  Bytes plain(cipherSize);
  auto ctx = newContext();
  int n1 = 0;
  int n2 = 0;
  // Padding is checked here rather than by OpenSSL so that every bad pad
  // block gives the same error.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_.data(), data.data()) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &n1, data.data() + kIvSize,
                        static_cast<int>(cipherSize)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + n1, &n2) != 1)
    throw BoxFormatError("Decryption failed");
  // The last byte gives the pad length, from 1 to 16, and each of the last pad bytes must equal
  // it. For example, a block ending 03 03 03 loses three bytes.
  std::uint8_t pad = plain.back();
  if (pad == 0 || pad > kBlockSize) badPad();
  for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (plain[i] != pad) badPad();
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace pennalo::box
