// Damaged files: a broken tail is cut off at the first broken frame and the
// entries before it survive; content errors inside intact frames fail the
// opening with an error naming the box and leave the file untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

#include "box/box_format.h"
#include "box_fixture.h"

namespace pennalo::box::testing {
namespace {

using ::testing::HasSubstr;

// A fixed cipher for the encrypted cases; writeThree uses its keyCrc to find frame offsets.
BoxCipher testCipher() { return BoxCipher::fromText("0123456789abcdef0123456789ABCDEF"); }

// Three frames with the integer keys 0, 1, 2.
struct Layout {
  std::vector<std::size_t> at;  // frame offsets
  std::size_t size = 0;         // file size
};

struct DamageCase {
  const char* name;
  bool encrypted;
  std::function<void(BoxFixture&, const std::string&, const Layout&)> damage;
  // Keys expected in the box after the damaged file is opened.
  std::vector<std::uint32_t> survivors;
  // Where the file ends after the opening, from the layout.
  std::function<std::size_t(const Layout&)> cutAt;
};

class BoxDamageTest : public BoxFixture {
 protected:
  // Closing the store first means the file is complete on disk before frame offsets and size are
  // read. A plain box passes 0 as the CRC seed, and every case expects exactly three frames.
  Layout writeThree(const std::string& name, std::optional<BoxCipher> cipher) {
    auto box = open(name, cipher);
    await(box.put(0, "zero"));
    await(box.put(1, "one"));
    await(box.put(2, "two"));
    closeStore();
    Layout layout{frameOffsets(name, cipher ? cipher->keyCrc() : 0), size(name)};
    EXPECT_EQ(layout.at.size(), 3u);
    return layout;
  }
};

TEST_F(BoxDamageTest, BrokenTailIsCutOffAndEarlierEntriesSurvive) {
  // at(k) expects the file to end where frame k began. whole expects it to end at the size before
  // the damage, which cuts off anything appended.
  auto at = [](std::size_t frame) { return [frame](const Layout& l) { return l.at[frame]; }; };
  auto whole = [](const Layout& l) { return l.size; };
  const std::vector<DamageCase> cases = {
      {"last frame lacks its final byte",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.truncate(n, l.size - 1); },
       {0, 1},
       at(2)},
      {"last frame cut inside the value",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.truncate(n, l.at[2] + 12); },
       {0, 1},
       at(2)},
      {"last frame cut inside the length field",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.truncate(n, l.at[2] + 2); },
       {0, 1},
       at(2)},
      {"last frame cut right after the length",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.truncate(n, l.at[2] + 4); },
       {0, 1},
       at(2)},
      {"bit flip in a key",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.at[1] + 5, 0); },
       {0},
       at(1)},
      {"bit flip in a value",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.at[1] + 14, 3); },
       {0},
       at(1)},
      {"bit flip in a length (one more)",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.at[1], 0); },
       {0},
       at(1)},
      {"bit flip in a length (beyond the file)",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.at[1] + 3, 7); },
       {0},
       at(1)},
      {"bit flip in a CRC",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.size - 1, 0); },
       {0, 1},
       at(2)},
      {"length below the minimum",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.setU32(n, l.at[1], 7); },
       {0},
       at(1)},
      {"length 0xFFFFFFFF",
       false,
       [](BoxFixture& f, auto& n, auto& l) { f.setU32(n, l.at[2], 0xFFFFFFFFu); },
       {0, 1},
       at(2)},
      {"zeros appended",
       false,
       [](BoxFixture& f, auto& n, auto&) { f.append(n, Bytes(16, 0)); },
       {0, 1, 2},
       whole},
      {"length 0xFFFFFFFF appended",
       false,
       [](BoxFixture& f, auto& n, auto&) {
         // The four 0xFF bytes read as a length of 0xFFFFFFFF, far past the file end, and the
         // remaining three bytes form no frame. The file goes back to its pre-damage size with all
         // three keys.
         f.append(n, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
       },
       {0, 1, 2},
       whole},
      {"encrypted: last frame lacks its final byte",
       true,
       [](BoxFixture& f, auto& n, auto& l) { f.truncate(n, l.size - 1); },
       {0, 1},
       at(2)},
      {"encrypted: bit flip in the ciphertext",
       true,
       [](BoxFixture& f, auto& n, auto& l) { f.flipBit(n, l.at[1] + 30, 1); },
       {0},
       at(1)},
  };

  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "damaged" + std::to_string(index++);
    auto cipher = c.encrypted ? std::optional(testCipher()) : std::nullopt;
    Layout layout = writeThree(name, cipher);
    c.damage(*this, name, layout);
    // True when the damage left bytes past the expected end, which opening must cut. Every case
    // here appends or truncates mid-frame, so each one expects a cut.
    bool cut = c.cutAt(layout) < size(name);

    reopenStore();
    ::testing::internal::CaptureStdout();
    auto box = open(name, cipher);
    std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("Recovering corrupted box.") != std::string::npos, cut) << said;
    std::vector<BoxKey> expected(c.survivors.begin(), c.survivors.end());
    EXPECT_EQ(box.keys(), expected);
    // The file size must equal the expected end, showing that the broken bytes were truncated and
    // not just skipped.
    EXPECT_EQ(size(name), c.cutAt(layout));

    // Writing goes on at the cut; the file reads back whole.
    await(box.put(9, "after"));
    reopenStore();
    ::testing::internal::CaptureStdout();
    auto again = open(name, cipher);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    expected.push_back(9);
    EXPECT_EQ(again.keys(), expected);
    closeStore();
    reopenStore();
  }
}

TEST_F(BoxDamageTest, EmptyFileOpensAsEmptyBox) {
  // A zero-byte file counts as an empty box, not as damage, so it opens with no error.
  writeBytes("empty", {});
  EXPECT_TRUE(open("empty").isEmpty());
}

// A record written as plain text: used to plant a record that its real
// adapter cannot read.
struct Text {
  std::string text;
};
// Constructed with the same argument 3 as JsonAdapter, so it can plant a string record that
// JsonAdapter later rejects.
class TextAdapter : public TypeAdapter<Text> {
 public:
  using TypeAdapter::TypeAdapter;
  Text read(BinaryReader& r) const override { return Text{r.readValue().asString()}; }
  void write(BinaryWriter& w, const Text& t) const override { w.writeValue(t.text); }
};
struct Json {};
class JsonAdapter : public TypeAdapter<Json> {
 public:
  using TypeAdapter::TypeAdapter;
  Json read(BinaryReader& r) const override {
    std::string text = r.readValue().asString();
    // Any text not starting with '{' throws, and that message must show up inside the
    // BoxOpenError.
    if (text.empty() || text.front() != '{') throw std::runtime_error("not a JSON object: " + text);
    return Json{};
  }
  void write(BinaryWriter& w, const Json&) const override { w.writeValue("{}"); }
};

// An encrypted frame whose plain text ends in a byte that is no valid padding.
Bytes badPaddingFrame(const BoxCipher& cipher, const Bytes& key32) {
  std::uint8_t iv[16] = {};
  // A string value of length 1 holding 'x'. The final byte 0x20 would claim 32 padding bytes in a
  // 16-byte block, so padding removal must fail.
  std::uint8_t plain[16] = {format::kString, 1, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
  std::uint8_t enciphered[16];
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key32.data(), iv);
  // With padding off, the block is enciphered exactly as given and its bad last byte survives.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, enciphered, &n, plain, 16);
  EVP_CIPHER_CTX_free(ctx);
  // length (set below), integer key 5, IV, one enciphered block
  Bytes frame(4 + 5 + 16 + 16, 0);
  frame[4] = format::kIntKey;
  frame[5] = 5;
  std::copy(iv, iv + 16, frame.begin() + 9);
  std::copy(enciphered, enciphered + 16, frame.begin() + 25);
  std::uint32_t length = static_cast<std::uint32_t>(frame.size() + 4);
  format::writeU32(frame.data(), length);
  // The CRC covers everything before it, seeded with the cipher's keyCrc. A valid CRC makes the
  // frame intact, so opening fails on content instead of cutting a tail.
  std::uint32_t crc = format::crc32(cipher.keyCrc(), frame);
  frame.resize(frame.size() + 4);
  format::writeU32(frame.data() + frame.size() - 4, crc);
  return frame;
}

// Each plant keeps the frame's CRC valid through fixCrc or a real write, so the frames stay
// intact. The opening must then fail rather than truncate.
TEST_F(BoxDamageTest, ContentErrorsFailTheOpeningAndDeleteNothing) {
  const std::string key32 = "0123456789abcdef0123456789ABCDEF";
  struct BadInput {
    const char* name;
    std::function<void(BoxDamageTest&, const std::string&, const Layout&)> plant;
    const char* message;
    bool encrypted = false;
  };
  const std::vector<BadInput> cases = {
      {"unknown key kind",
       [](auto& f, auto& n, auto& l) {
         // Offset 4 in a frame is the key-kind byte.
         f.setByte(n, l.at[1] + 4, 2);
         f.fixCrc(n, l.at[1]);
       },
       "Unsupported key type. Frame might be corrupted."},
      {"unknown type byte",
       [](auto& f, auto& n, auto& l) {
         f.flipBit(n, l.at[1] + 9, 3);  // string (4) becomes 12: reserved, unknown
         f.fixCrc(n, l.at[1]);
       },
       "Cannot read, unknown typeId: 12. Did you forget to register an adapter?"},
      {"record without an adapter",
       [](auto& f, auto& n, auto& l) {
         // No adapter is registered for 40, so reading the record fails.
         f.setByte(n, l.at[1] + 9, 40);
         f.fixCrc(n, l.at[1]);
       },
       "Cannot read, unknown typeId: 40"},
      {"text that is not UTF-8",
       [](auto& f, auto& n, auto& l) {
         // Offset 14 is the first text byte of "one" under key 1 (key kind at 4, integer key at 5
         // to 8, type at 9, string length at 10 to 13). 0xFF never occurs in UTF-8.
         f.setByte(n, l.at[1] + 14, 0xFF);
         f.fixCrc(n, l.at[1]);
       },
       "A string is not valid UTF-8"},
      {"string longer than its frame",
       [](auto& f, auto& n, auto& l) {
         // Sets the string's 4-byte length at offset 10 to 1000, far beyond the end of its frame.
         f.setU32(n, l.at[1] + 10, 1000);
         f.fixCrc(n, l.at[1]);
       },
       "Not enough bytes available"},
      {"record text that is not JSON",
       [](auto& f, auto& n, auto&) {
         f.reopenStore();
         f.store().registerAdapter(std::make_shared<TextAdapter>(3));
         await(f.template open<Text>(n).put(7, Text{"not json"}));
         f.closeStore();
       },
       "not a JSON object: not json"},
      {"bad padding",
       [key32](auto& f, auto& n, auto&) {
         f.append(n, badPaddingFrame(testCipher(), Bytes(key32.begin(), key32.end())));
       },
       "Invalid or corrupted pad block", true},
  };

  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "bad" + std::to_string(index++);
    auto cipher = c.encrypted ? std::optional(testCipher()) : std::nullopt;
    Layout layout = writeThree(name, cipher);
    c.plant(*this, name, layout);
    Bytes planted = bytes(name);

    reopenStore();
    // JsonAdapter is registered before every opening, but only the record planted as Text trips
    // it.
    store().registerAdapter(std::make_shared<JsonAdapter>(3));
    try {
      // Only the bad-padding case opens with the cipher; the others open as plain boxes.
      c.encrypted ? open(name, cipher) : open(name);
      ADD_FAILURE() << "the opening succeeded";
    } catch (const BoxOpenError& e) {
      EXPECT_EQ(e.box(), name);
      EXPECT_THAT(e.what(), HasSubstr("\"" + name + "\""));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    // A failed opening must leave the file byte for byte as planted.
    EXPECT_EQ(bytes(name), planted);
    EXPECT_FALSE(store().isBoxOpen(name));
    // A failed opening must leave the box closed and no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / (name + ".lock")));
  }
}

}  // namespace
}  // namespace pennalo::box::testing
