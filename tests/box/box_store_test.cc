// The box store against real files: the byte layout, every value type,
// encryption, key rules, compaction, opening rules and failed writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "async/timing.h"
#include "box/box_format.h"
#include "box/box_store_shared.h"
#include "box_fixture.h"

namespace pennalo::box::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Note {
  std::string text;
  std::int64_t count = 0;
};

// Writes a record as a list of two values, the way an adapter may write any payload.
class NoteAdapter : public TypeAdapter<Note> {
 public:
  using TypeAdapter::TypeAdapter;
  Note read(BinaryReader& reader) const override {
    BoxList list = reader.readValue().asList();
    return Note{list.at(0).asString(), list.at(1).asInt()};
  }
  void write(BinaryWriter& writer, const Note& note) const override {
    writer.writeValue(BoxList{note.text, note.count});
  }
};

// Like the app's adapters: one string value holding JSON text.
struct Doc {
  nlohmann::ordered_json json;
};
class DocAdapter : public TypeAdapter<Doc> {
 public:
  using TypeAdapter::TypeAdapter;
  Doc read(BinaryReader& reader) const override {
    return Doc{nlohmann::ordered_json::parse(reader.readValue().asString())};
  }
  void write(BinaryWriter& writer, const Doc& doc) const override {
    writer.writeValue(doc.json.dump());
  }
};

BoxCipher testCipher() { return BoxCipher::fromText("0123456789abcdef0123456789ABCDEF"); }

class BoxStoreTest : public BoxFixture {};

TEST_F(BoxStoreTest, EveryValueTypeSurvivesReopenPlainAndEncrypted) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    std::string name = encrypted ? "secret" : "plain";
    auto cipher = encrypted ? std::optional(testCipher()) : std::nullopt;
    std::vector<std::pair<BoxKey, BoxValue>> values = {
        {0, BoxValue()},
        {1, BoxValue(std::int64_t{-9007199254740992})},
        {2, BoxValue(3.25)},
        {3, BoxValue(true)},
        {4, BoxValue("Grüße ✓")},
        {5, BoxValue(Bytes{0, 1, 255})},
        {6, BoxValue(std::vector<std::int64_t>{1, -2, 3})},
        {7, BoxValue(std::vector<double>{0.5, -1e300})},
        {8, BoxValue(std::vector<bool>{true, false, true})},
        {9, BoxValue(std::vector<std::string>{"a", "", "ß"})},
        {10, BoxValue(BoxList{1, "x", BoxValue(), BoxList{false}})},
        {11, BoxValue(BoxMap{{"k", 1}, {2, BoxList{"v"}}})},
        {"empty", BoxValue(std::string())},
    };
    {
      auto box = open(name, cipher);
      await(box.putAll(values));
    }
    reopenStore();
    auto box = open(name, cipher);
    ASSERT_EQ(box.length(), values.size());
    for (const auto& [key, value] : values) {
      SCOPED_TRACE(key.describe());
      EXPECT_EQ(box.get(key), value);
    }
    EXPECT_EQ(box.core().supersededFrames(), 0u);
  }
}

TEST_F(BoxStoreTest, RecordFrameHasTheDocumentedBytes) {
  store().registerAdapter(std::make_shared<DocAdapter>(0));
  auto box = open<Doc>("users");
  Doc doc{nlohmann::ordered_json{{"name", "Max"}, {"username", "max"}}};
  std::string text = doc.json.dump();
  EXPECT_EQ(await(box.add(doc)), 0u);

  Bytes b = bytes("users");
  ASSERT_EQ(b.size(), text.size() + 19);
  EXPECT_EQ(format::readU32(b.data()), b.size());
  EXPECT_THAT(Bytes(b.begin() + 4, b.begin() + 15),
              ElementsAre(0, 0, 0, 0, 0, 32, 4, text.size(), 0, 0, 0));
  EXPECT_EQ(std::string(b.begin() + 15, b.end() - 4), text);
  EXPECT_EQ(format::readU32(b.data() + b.size() - 4), ::crc32(0, b.data(), b.size() - 4));
}

// The frame checksum must stay zlib's CRC-32 for every seed (a plain box's
// 0, an encrypted box's key CRC), length and alignment the folding code
// treats differently.
TEST(BoxFormatTest, Crc32IsZlibsForEverySeedLengthAndAlignment) {
  Bytes data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (std::uint32_t seed : {0u, 0xffffffffu, 0x1234abcdu})
    for (std::size_t length : {0, 1, 3, 15, 16, 17, 63, 64, 65, 255, 256, 1030, 65543})
      for (std::size_t start : {0, 1, 5}) {
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << " length " << length << " start " << start);
        EXPECT_EQ(format::crc32(seed, std::span(data.data() + start, length)),
                  ::crc32(seed, data.data() + start, static_cast<uInt>(length)));
      }
}

// Texts are checked a word group at a time while they are ASCII: a bad or
// multi-byte sequence is found wherever it falls in or between the groups.
TEST(BoxFormatTest, Utf8CheckFindsEverySequenceWhereverItLies) {
  const std::string ascii(130, 'a');
  for (std::size_t at : {0, 7, 8, 31, 32, 33, 63, 64, 100, 128, 129}) {
    SCOPED_TRACE(at);
    auto with = [&](std::string_view bytes) {
      std::string text = ascii;
      text.replace(at, std::min(bytes.size(), text.size() - at), bytes);
      return text;
    };
    EXPECT_TRUE(isValidUtf8(with("a")));
    EXPECT_FALSE(isValidUtf8(with("\xff")));
    EXPECT_FALSE(isValidUtf8(with("\xc0\x80")));      // overlong
    EXPECT_FALSE(isValidUtf8(with("\xed\xa0\x80")));  // a surrogate
    EXPECT_TRUE(isValidUtf8(with("\xc3\xa4")));       // ä
    EXPECT_TRUE(isValidUtf8(with("\xf0\x9f\x98\x80")));
  }
  EXPECT_FALSE(isValidUtf8(ascii + "\xc3"));  // cut off at the end
}

TEST_F(BoxStoreTest, EncryptedFramesUseFreshIvsAndTheKeyCrc) {
  auto cipher = testCipher();
  auto box = open("secret", cipher);
  await(box.put("k", "same value"));
  await(box.put("k", "same value"));
  auto offsets = frameOffsets("secret", cipher.keyCrc());
  ASSERT_EQ(offsets.size(), 2u);
  Bytes b = bytes("secret");
  Bytes first(b.begin(), b.begin() + offsets[1]);
  Bytes second(b.begin() + offsets[1], b.end());
  ASSERT_EQ(first.size(), second.size());
  // Length and key stay in the clear; the enciphered value differs.
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 7, second.begin()));
  EXPECT_NE(first, second);
  EXPECT_EQ(frameOffsets("secret", 0).size(), 0u) << "CRCs must be seeded with the key CRC";

  reopenStore();
  EXPECT_EQ(open("secret", cipher).get("k"), BoxValue("same value"));
  EXPECT_THROW(BoxCipher(Bytes(31)), BoxError);
}

TEST_F(BoxStoreTest, CompactsRightAfterTheSixtySecondPutOfOneKey) {
  auto box = open<std::string>("counter");
  for (int i = 1; i <= 61; ++i) await(box.put("n", std::to_string(i)));
  EXPECT_EQ(frameOffsets("counter").size(), 61u);
  EXPECT_EQ(box.core().supersededFrames(), 60u);

  await(box.put("n", "62"));
  EXPECT_EQ(frameOffsets("counter").size(), 1u);
  EXPECT_EQ(box.core().supersededFrames(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "counter.kistc"));

  // New offsets are right: the next compaction copies the right bytes.
  for (int i = 63; i <= 200; ++i) await(box.put("n", std::to_string(i)));
  await(box.put("other", "x"));
  reopenStore();
  auto again = open<std::string>("counter");
  EXPECT_EQ(again.get("n"), "200");
  EXPECT_EQ(again.get("other"), "x");
}

// Flat values read at opening are built from the file's bytes on each read;
// a compaction moves those bytes, in both sync modes (copied on the I/O
// thread or on the loop).
TEST_F(BoxStoreTest, ValuesReadAtOpeningSurviveCompactionsAndDeletes) {
  for (BoxSync sync : {BoxSync::durable, BoxSync::none}) {
    SCOPED_TRACE(sync == BoxSync::durable ? "durable" : "none");
    std::string name = sync == BoxSync::durable ? "durable" : "none";
    closeStore();
    store_ = std::make_unique<BoxStore>(io_, sync);
    await(store_->init(dir_));
    const std::vector<std::pair<BoxKey, BoxValue>> kept = {
        {1, BoxValue("eins")},
        {2, BoxValue(Bytes{1, 2, 3})},
        {3, BoxValue(std::vector<std::string>{"a", "ß"})},
        {"list", BoxValue(BoxList{1, "x"})},
    };
    await(open(name).putAll(kept));
    await(open(name).put("gone", "weg"));
    reopenStore();

    auto box = open(name);
    await(box.deleteKey("gone"));
    for (int i = 1; i <= 130; ++i) await(box.put("n", std::to_string(i)));
    EXPECT_LT(frameOffsets(name).size(), 70u);  // compacted at least once
    for (const auto& [key, value] : kept) EXPECT_EQ(box.get(key), value) << key.describe();
    EXPECT_FALSE(box.containsKey("gone"));

    reopenStore();
    auto again = open(name);
    EXPECT_EQ(again.length(), kept.size() + 1);
    for (const auto& [key, value] : kept) EXPECT_EQ(again.get(key), value) << key.describe();
    EXPECT_EQ(again.get("n"), BoxValue("130"));
  }
}

TEST_F(BoxStoreTest, DeletingAnAbsentKeyWritesNothing) {
  auto box = open("box");
  await(box.put(1, "one"));
  await(box.put(1, "uno"));
  auto before = size("box");
  await(box.deleteKey(2));
  await(box.deleteAll({3, "x"}));
  EXPECT_EQ(size("box"), before);
  EXPECT_EQ(box.core().supersededFrames(), 1u);

  await(box.deleteKey(1));
  EXPECT_GT(size("box"), before);
  EXPECT_EQ(box.core().supersededFrames(), 2u);
  EXPECT_TRUE(box.isEmpty());
}

TEST_F(BoxStoreTest, KeysOrderAndAutomaticKeys) {
  auto box = open("order");
  // Strings sort by UTF-16 code units: a character above U+FFFF (a surrogate
  // pair) comes before U+FFFD although its UTF-8 bytes are larger.
  await(box.putAll(
      {{"b", 1}, {"\xF0\x9F\x98\x80", 2}, {"\xEF\xBF\xBD", 3}, {10, 4}, {"a", 5}, {2, 6}}));
  EXPECT_THAT(box.keys(), ElementsAre(BoxKey(2), BoxKey(10), BoxKey("a"), BoxKey("b"),
                                      BoxKey("\xF0\x9F\x98\x80"), BoxKey("\xEF\xBF\xBD")));
  EXPECT_EQ(await(box.add("next")), 11u);
  await(box.deleteKey(11));
  EXPECT_EQ(await(box.add("after delete")), 12u);

  reopenStore();
  auto again = open("order");
  EXPECT_EQ(again.core().autoKey(), 12);
  EXPECT_EQ(await(again.add("after reopen")), 13u);
  EXPECT_EQ(again.getAt(0), BoxValue(6));
}

TEST_F(BoxStoreTest, KeyLimits) {
  auto box = open("keys");
  std::string longest(255, 'k');
  await(box.put(longest, "v"));
  await(box.put(std::uint32_t{4294967295u}, "max"));
  Bytes b = bytes("keys");
  EXPECT_EQ(b[4], format::kStringKey);
  EXPECT_EQ(b[5], 255);
  reopenStore();
  auto again = open("keys");
  EXPECT_EQ(again.get(longest), BoxValue("v"));
  EXPECT_EQ(again.get(std::uint32_t{4294967295u}), BoxValue("max"));

  EXPECT_THROW(BoxKey(std::string(256, 'k')), BoxKeyError);
  EXPECT_THROW(BoxKey(-1), BoxKeyError);
  EXPECT_THROW(BoxKey(std::int64_t{4294967296}), BoxKeyError);
  EXPECT_THROW(BoxKey(std::string("\xC3")), BoxKeyError);
}

TEST_F(BoxStoreTest, NamesAreCaseInsensitivePlainFileNames) {
  auto upper = open("AppSettings");
  auto lower = open("appsettings");
  EXPECT_EQ(&upper.core(), &lower.core());
  await(upper.put("tokens", "x"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "appsettings.kist"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "appsettings.lock"));
  EXPECT_EQ(std::filesystem::status(dir_ / "appsettings.kist").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  for (std::string bad : {"a/b", ".", "..", "", "../escape"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(open(bad), BoxError);
  }
}

TEST_F(BoxStoreTest, OpeningTwiceAtOnceGivesOneBoxAndTypesAreChecked) {
  auto first = store().openBox<std::string>("shared");
  auto second = store().openBox<std::string>("SHARED");
  auto a = await(std::move(first));
  auto b = await(std::move(second));
  EXPECT_EQ(&a.core(), &b.core());
  try {
    open<std::int64_t>("shared");
    FAIL() << "opened under another type";
  } catch (const BoxError& e) {
    EXPECT_THAT(e.what(), HasSubstr("\"shared\""));
    EXPECT_THAT(e.what(), HasSubstr("std::"));
  }
}

TEST_F(BoxStoreTest, InterruptedCompactionIsFinishedOrDiscarded) {
  {
    auto box = open("c");
    await(box.putAll({{1, "one"}, {2, "two"}}));
  }
  closeStore();
  Bytes good = bytes("c");

  // Only the compaction file is left: it becomes the data file.
  std::filesystem::rename(file("c"), dir_ / "c.kistc");
  reopenStore();
  ::testing::internal::CaptureStdout();
  auto restored = open("c");
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Restoring compacted file."));
  EXPECT_EQ(restored.length(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.kistc"));

  // Both files exist: the compaction was not finished, the data file holds.
  closeStore();
  std::ofstream(dir_ / "c.kistc") << "half a copy";
  reopenStore();
  EXPECT_EQ(open("c").length(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "c.kistc"));
  EXPECT_EQ(bytes("c"), good);
}

// Wherever a durable append runs, a failed one leaves memory and file as
// they were.
TEST_F(BoxStoreTest, FailedWriteLeavesMemoryAndFileAsBefore) {
  for (auto appends : {DurableAppends::ioThread, DurableAppends::loop}) {
    const bool onLoop = appends == DurableAppends::loop;
    SCOPED_TRACE(onLoop ? "appends on the loop" : "appends on the I/O thread");
    const std::string name = onLoop ? "loop" : "thread";
    closeStore();
    store_ = std::make_unique<BoxStore>(io_, BoxSync::durable, appends);
    await(store_->init(dir_));
    auto box = open<std::string>(name);
    await(box.put("k", "v0"));
    auto before = bytes(name);

    io_->failingWrites = 1;
    EXPECT_THROW(await(box.put("k", "lost")), BoxIoError);
    EXPECT_EQ(box.get("k"), "v0");
    EXPECT_EQ(bytes(name), before);
    EXPECT_EQ(box.core().supersededFrames(), 0u);

    io_->failingSyncs = 1;
    EXPECT_THROW(await(box.put("new", "x")), BoxIoError);
    EXPECT_FALSE(box.containsKey("new"));
    EXPECT_EQ(bytes(name), before);

    // The writes of one loop turn are appended together, and fail together.
    io_->failingWrites = 1;
    auto one = box.put("k", "fails");
    auto other = box.put("new", "fails too");
    EXPECT_THROW(await(std::move(one)), BoxIoError);
    EXPECT_THROW(await(std::move(other)), BoxIoError);
    EXPECT_EQ(box.get("k"), "v0");
    EXPECT_FALSE(box.containsKey("new"));
    EXPECT_EQ(bytes(name), before);
    EXPECT_EQ(box.core().supersededFrames(), 0u);
    if (onLoop) continue;

    // A failing write with a later write of the same key, made while the
    // first is being written: the later value stays and now replaces the
    // original frame.
    io_->failingWrites = 1;
    io_->holdWrites = true;
    auto failing = box.put("k", "fails");
    await(async::nextLoopTurn());
    while (io_->heldWrites.load() == 0) std::this_thread::yield();
    auto later = box.put("k", "v1");
    io_->releaseWrites();
    EXPECT_EQ(box.get("k"), "v1");
    EXPECT_THROW(await(std::move(failing)), BoxIoError);
    await(std::move(later));
    EXPECT_EQ(box.get("k"), "v1");
    EXPECT_EQ(box.core().supersededFrames(), 1u);

    reopenStore();
    auto again = open<std::string>(name);
    EXPECT_EQ(again.get("k"), "v1");
    EXPECT_FALSE(again.containsKey("new"));
    EXPECT_EQ(again.core().supersededFrames(), 1u);
  }
}

TEST_F(BoxStoreTest, WritesCompleteWhereTheSyncModePromisesAndShareOneTurnsAppend) {
  struct Case {
    const char* name;
    BoxSync sync;
    DurableAppends appends;
    int syncsPerTurn;
  };
  for (auto [caseName, sync, appends, syncsPerTurn] : {
           Case{"durable-thread", BoxSync::durable, DurableAppends::ioThread, 1},
           Case{"durable-loop", BoxSync::durable, DurableAppends::loop, 1},
           Case{"durable-adaptive", BoxSync::durable, DurableAppends::adaptive, 1},
           Case{"none", BoxSync::none, DurableAppends::adaptive, 0},
       }) {
    const std::string name = caseName;
    SCOPED_TRACE(name);
    closeStore();
    store_ = std::make_unique<BoxStore>(io_, sync, appends);
    await(store_->init(dir_));
    auto box = open<std::string>(name);
    int syncsBefore = io_->syncs;

    // Ten puts in one loop turn: one append, synced once when durable; the
    // first to complete finds all ten frames in the file.
    std::vector<async::Task<void>> puts;
    for (int i = 0; i < 10; ++i) puts.push_back(box.put(i, "v" + std::to_string(i)));
    await(std::move(puts.front()));
    EXPECT_EQ(frameOffsets(name).size(), 10u);
    EXPECT_EQ(io_->syncs - syncsBefore, syncsPerTurn);
    for (std::size_t i = 1; i < puts.size(); ++i) await(std::move(puts[i]));

    // Awaited one by one, each put is in the file when it completes, and
    // the compaction after the 62nd put of one key keeps the right bytes.
    for (int i = 1; i <= 70; ++i) {
      await(box.put("n", std::to_string(i)));
      auto file = bytes(name);
      std::string text = std::to_string(i);
      ASSERT_GE(file.size(), text.size() + 4);
      ASSERT_EQ(
          std::string(file.end() - 4 - static_cast<std::ptrdiff_t>(text.size()), file.end() - 4),
          text);
    }
    EXPECT_EQ(frameOffsets(name).size(), 10u + 1u + 8u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / (name + ".kistc")));
    if (sync == BoxSync::none) {
      EXPECT_EQ(io_->syncs, syncsBefore);
    }

    reopenStore();
    auto again = open<std::string>(name);
    EXPECT_EQ(again.length(), 11u);
    EXPECT_EQ(again.get(9), "v9");
    EXPECT_EQ(again.get("n"), "70");
  }
}

TEST(AppendPlacementTest, MovesToTheLoopAfterFastSyncsAndBackAfterASlowOne) {
  using detail::AppendPlacement;
  using std::chrono::microseconds;
  const auto fast = AppendPlacement::kLoopBudget - microseconds(1);
  const auto slow = AppendPlacement::kLoopBudget;
  struct Step {
    std::chrono::steady_clock::duration took;
    int times;
    bool onLoopAfter;
  };
  const std::vector<Step> steps = {
      // A new store waits on the I/O thread for four fast syncs in a row.
      {fast, 3, false},
      {slow, 1, false},  // a slow one starts the count again
      {fast, 3, false},
      {fast, 1, true},
      {fast, 100, true},
      // A slow sync on the loop moves back; returning takes twice as long.
      {slow, 1, false},
      {fast, 7, false},
      {fast, 1, true},
      {slow, 1, false},
      {fast, 15, false},
      {fast, 1, true},
  };
  AppendPlacement placement;
  EXPECT_FALSE(placement.onLoop());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "step " << i);
    for (int n = 0; n < steps[i].times; ++n) placement.appended(steps[i].took);
    EXPECT_EQ(placement.onLoop(), steps[i].onLoopAfter);
  }
  // The run needed stops growing: a disk that is often slow still gets back.
  for (int round = 0; round < 20; ++round) {
    placement.appended(slow);
    for (int n = 0; n < AppendPlacement::kLongestRun; ++n) placement.appended(fast);
    EXPECT_TRUE(placement.onLoop());
  }
}

TEST_F(BoxStoreTest, WritesWithoutAnAdapterOrAfterCloseAreRefused) {
  auto box = open<Note>("notes");
  try {
    await(box.put(1, Note{"a", 1}));
    FAIL();
  } catch (const BoxError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot write, unknown type:"));
    EXPECT_THAT(e.what(), HasSubstr("Did you forget to register an adapter?"));
  }
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(size("notes"), 0u);

  store().registerAdapter(std::make_shared<NoteAdapter>(7));
  EXPECT_THROW(store().registerAdapter(std::make_shared<NoteAdapter>(7)), BoxError);
  EXPECT_THROW(NoteAdapter(224), BoxError);
  await(box.put(1, Note{"a", 1}));
  EXPECT_EQ(bytes("notes")[9], 32 + 7);
  await(box.close());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "notes.lock"));
  EXPECT_THROW(await(box.put(2, Note{"b", 2})), BoxError);

  auto again = open<Note>("notes");
  EXPECT_EQ(again.get(1)->text, "a");
  EXPECT_THROW(store().box<std::string>("notes"), BoxError);
}

}  // namespace
}  // namespace pennalo::box::testing
