// An open box: a persistent key-value map held in memory and backed by an
// append-only data file (box_format.h).
//
// Contract:
//  - Reads are served from memory. A plain box keeps the flat values it
//    read at opening (texts, byte lists, typed lists; see
//    format::Defer) as the file's bytes, mapped into memory at opening and
//    checked then, and builds such a value on each read; records, lists,
//    maps, enciphered values and everything written since are kept built.
//  - A write applies its change to memory at once (later reads see it), then
//    appends its frames and completes once they are where the store's
//    BoxSync promises (durable: after fdatasync). If the append fails, the
//    file is cut back, the memory change is undone and the write fails with
//    the error. Writes of one box reach the file in the order they were
//    made. The writes made in one loop turn (and those made while an earlier
//    append was still running) are appended in one write and synced once.
//  - After a successful write the box is compacted when more than 60 frames
//    are superseded and they exceed 15 % of the live entries; the write
//    completes after that compaction. A failed compaction leaves the old file
//    in use and goes to async::reportUnhandled; the write itself succeeded.
//  - Every asynchronous operation resumes its awaiter from the loop.
//  - Entries are ordered by key: integer keys ascending, then string keys by
//    their UTF-16 code units. Positions (keyAt, getAt) follow this order.
//
// Ownership: a BoxCore is shared by the store's table of open boxes and by
// every Box<T> handle; the store closes it when it is destroyed. All calls
// are made on the loop thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "async/completer.h"
#include "async/task.h"
#include "box/box_cipher.h"
#include "box/box_io.h"
#include "box/box_value.h"
#include "box/type_adapter.h"

namespace pennalo::async {
class SerialWorker;
}

namespace pennalo::box {

// When a write of a box completes; chosen per store.
enum class BoxSync {
  // After its frames were appended and made durable with fdatasync (where,
  // see DurableAppends); compaction syncs its copy, on the store's I/O
  // thread, before it replaces the data file. A completed write survives a
  // crash of the system or a power loss. What the app uses.
  durable,
  // As soon as its frames were appended to the file (handed to the system),
  // without any sync: a completed write survives a crash or kill of the
  // program, not a crash of the system or a power loss. Appends and
  // compactions run on the loop thread (writes to the system's page cache do
  // not wait for the disk); opening still runs on the I/O thread.
  none,
};

// Where the appends of a BoxSync::durable store wait for their sync; chosen
// per store.
enum class DurableAppends {
  // On the I/O thread until the disk's syncs have shown to be short, then on
  // the loop, and back on the I/O thread after a slow one (see
  // detail::AppendPlacement). What the app uses.
  adaptive,
  // Always on the I/O thread: the loop never waits for the disk.
  ioThread,
  // Always on the loop: for runs without a window to keep responsive.
  loop,
};

namespace detail {

// What the store shares with its boxes; outlives every box.
struct StoreShared;

// The last frame of a key as it is in memory and (once written) in the file.
struct Frame {
  BoxValue value;            // null while `deferred`
  std::int64_t offset = -1;  // -1 until its write has completed
  std::uint32_t length = 0;
  // Read from a file whose bytes the box keeps (BoxCore::read): the value,
  // checked when the box was opened, is built from them on each read.
  bool deferred = false;
};

struct Entry {
  BoxKey key;
  std::shared_ptr<Frame> frame;
};

// What an opening found in the file; handed from the I/O thread to the loop.
struct OpenedFile {
  std::vector<Entry> entries;
  std::int64_t autoKey = -1;
  std::size_t superseded = 0;
  std::uint64_t writeOffset = 0;
  std::unique_ptr<BoxFile> file;
  std::unique_ptr<BoxLock> lock;
  // The file's bytes as read, kept only while a deferred frame refers to them.
  std::shared_ptr<const FileContent> content;
};

}  // namespace detail

class BoxCore : public std::enable_shared_from_this<BoxCore> {
 public:
  // One change of a write: a put when `value` is given, else a deletion.
  struct Change {
    BoxKey key;
    std::optional<BoxValue> value;
  };

  BoxCore(std::shared_ptr<detail::StoreShared> store, std::string name,
          std::filesystem::path directory, std::type_index recordType, std::string recordTypeName,
          std::optional<BoxCipher> cipher, detail::OpenedFile opened);
  ~BoxCore();
  BoxCore(const BoxCore&) = delete;
  BoxCore& operator=(const BoxCore&) = delete;

  const std::string& name() const { return name_; }
  std::type_index recordType() const { return recordType_; }
  const std::string& recordTypeName() const { return recordTypeName_; }
  bool isOpen() const { return open_; }
  bool isEncrypted() const { return cipher_.has_value(); }
  std::filesystem::path dataPath() const;

  std::size_t length() const { return entries_.size(); }
  bool contains(const BoxKey& key) const { return findFrame(key) != nullptr; }
  // The value under `key`, or nothing.
  std::optional<BoxValue> get(const BoxKey& key) const;
  const BoxKey& keyAt(std::size_t index) const;
  BoxValue valueAt(std::size_t index) const;
  // The highest integer key read or written so far, or -1.
  std::int64_t autoKey() const { return autoKey_; }
  // Frames in the file that a later frame replaced or deleted.
  std::size_t supersededFrames() const { return superseded_; }

  // Applies `changes` in order (deleting an absent key is no change) and
  // appends them; nothing is written when nothing changes. Throws (from the
  // task) BoxError when a value cannot be encoded, before anything changes.
  async::Task<void> write(std::vector<Change> changes);
  // The same for a single change (a put or a deletion).
  async::Task<void> write(Change change);
  // Stores `values` under the next automatic keys; yields those keys.
  async::Task<std::vector<std::uint32_t>> add(std::vector<BoxValue> values);
  // Waits for pending writes, then closes the files and releases the lock.
  async::Task<void> close();
  // Closes without waiting for the loop: blocks until the I/O thread has
  // finished this box's queued work. For the store's destructor.
  void closeNow();

 private:
  struct Applied;
  struct Transaction;
  struct CompactionOutcome;

  void checkOpen() const;
  std::size_t lowerBound(const BoxKey& key) const;
  const detail::Frame* findFrame(const BoxKey& key) const;
  BoxValue read(const detail::Frame& frame) const;
  void setEntry(const BoxKey& key, std::shared_ptr<detail::Frame> frame);
  // Encodes `changes`, applies them to memory and queues them as `txn`;
  // false when nothing changes.
  bool stage(Change* changes, std::size_t count, Transaction& txn);
  void undoBatch();
  bool needsCompaction() const;
  bool syncs() const;
  // Whether the next batch is appended on the loop thread.
  bool appendsOnLoop() const;
  void scheduleWriter();
  // The writer, as a chain of loop callbacks (and, when syncing, I/O-thread
  // jobs): appends everything queued as one batch, then compacts if due,
  // then completes the batch's writes.
  void startBatch();
  void batchAppended(std::uint64_t at, std::exception_ptr error);
  void startCompaction();
  void compacted(CompactionOutcome outcome);
  void endBatch(std::exception_ptr error);
  std::uint64_t append(const Bytes& bytes);
  CompactionOutcome compactOnWorker(
      const std::vector<std::pair<std::uint64_t, std::uint32_t>>& frames, bool keepContent);

  std::shared_ptr<detail::StoreShared> store_;
  std::string name_;
  std::filesystem::path directory_;
  std::type_index recordType_;
  std::string recordTypeName_;
  std::optional<BoxCipher> cipher_;

  // Loop-owned state.
  std::vector<detail::Entry> entries_;
  std::int64_t autoKey_ = -1;
  std::size_t superseded_ = 0;
  bool open_ = true;
  // The bytes of the data file that deferred frames are read from (at their
  // offsets); replaced by the new file's bytes when a compaction moves them.
  std::shared_ptr<const FileContent> content_;
  // Writes applied to memory but not yet in the file, oldest first: the
  // batch being appended (while the writer runs), then the queued ones. Each
  // lives in its write's coroutine frame, which waits for it.
  std::deque<Transaction*> pending_;
  // Their changes, in the same order.
  std::deque<Applied> applied_;
  std::size_t queued_ = 0;       // of pending_, not yet handed to the file
  Bytes queuedBytes_;            // the frames of the queued writes
  std::size_t batchWrites_ = 0;  // of pending_, being appended (the oldest)
  std::size_t batchChanges_ = 0;
  bool writerScheduled_ = false;  // a writer start is posted to the loop
  bool writerRunning_ = false;
  std::shared_ptr<BoxCore> scheduledSelf_;  // keeps the box alive for that start
  // The frames and spans of a compaction under way on the I/O thread.
  std::vector<std::shared_ptr<detail::Frame>> compacting_;
  std::size_t supersededBeforeCompaction_ = 0;
  std::vector<Transaction*> finishing_;  // reused by endBatch
  std::vector<async::Completer<>> idleWaiters_;

  // Touched by one thread at a time, each handing over to the next: by jobs
  // on the store's I/O thread, and by appends (and with BoxSync::none
  // compactions) on the loop thread, which runs them only while no job of
  // this box is queued. `writing_` holds the batch being appended.
  std::unique_ptr<BoxFile> file_;
  std::unique_ptr<BoxLock> lock_;
  std::uint64_t writeOffset_ = 0;
  Bytes writing_;
  // Data files replaced by compactions without syncs, still open (their
  // names are gone); closed on the I/O thread a group at a time.
  static constexpr std::size_t kMaxReplacedFiles = 16;
  static constexpr std::uint64_t kMaxReplacedBytes = std::uint64_t{4} << 20;
  std::vector<std::shared_ptr<BoxFile>> replaced_;
  std::uint64_t replacedBytes_ = 0;
};

// How a C++ type is kept in a box. Built-in value types map to the format's
// own types; any other type is a record written by its registered adapter.
template <class T>
struct BoxCodec {
  static BoxValue toValue(T v) { return BoxValue::record(std::move(v)); }
  static T fromValue(BoxValue v) { return v.recordAs<T>(); }
};
template <>
struct BoxCodec<BoxValue> {
  static BoxValue toValue(BoxValue v) { return v; }
  static BoxValue fromValue(BoxValue v) { return v; }
};
// The getter throws BoxTypeError for a value of another kind; then the held
// object is moved out.
#define PENNALO_BOX_BUILTIN_CODEC(Type, getter)                        \
  template <>                                                          \
  struct BoxCodec<Type> {                                              \
    static BoxValue toValue(Type v) { return BoxValue(std::move(v)); } \
    static Type fromValue(BoxValue v) {                                \
      v.getter();                                                      \
      return std::get<Type>(std::move(v).takeStorage());               \
    }                                                                  \
  };
PENNALO_BOX_BUILTIN_CODEC(std::string, asString)
PENNALO_BOX_BUILTIN_CODEC(std::int64_t, asInt)
PENNALO_BOX_BUILTIN_CODEC(double, asDouble)
PENNALO_BOX_BUILTIN_CODEC(bool, asBool)
PENNALO_BOX_BUILTIN_CODEC(Bytes, asBytes)
PENNALO_BOX_BUILTIN_CODEC(std::vector<std::int64_t>, asIntList)
PENNALO_BOX_BUILTIN_CODEC(std::vector<double>, asDoubleList)
PENNALO_BOX_BUILTIN_CODEC(std::vector<bool>, asBoolList)
PENNALO_BOX_BUILTIN_CODEC(std::vector<std::string>, asStringList)
PENNALO_BOX_BUILTIN_CODEC(BoxList, asList)
PENNALO_BOX_BUILTIN_CODEC(BoxMap, asMap)
#undef PENNALO_BOX_BUILTIN_CODEC

// A typed handle of an open box. Cheap to copy; all copies are the same box.
// Reading a value that is not a T throws BoxTypeError.
template <class T>
class Box {
 public:
  Box() = default;
  explicit Box(std::shared_ptr<BoxCore> core) : core_(std::move(core)) {}

  const std::string& name() const { return core_->name(); }
  bool isOpen() const { return core_ && core_->isOpen(); }
  std::size_t length() const { return core_->length(); }
  bool isEmpty() const { return length() == 0; }
  bool containsKey(const BoxKey& key) const { return core_->contains(key); }

  std::optional<T> get(const BoxKey& key) const {
    auto v = core_->get(key);
    if (!v) return std::nullopt;
    return BoxCodec<T>::fromValue(std::move(*v));
  }
  T get(const BoxKey& key, T defaultValue) const {
    auto v = core_->get(key);
    return v ? BoxCodec<T>::fromValue(std::move(*v)) : std::move(defaultValue);
  }
  T getAt(std::size_t index) const { return BoxCodec<T>::fromValue(core_->valueAt(index)); }
  BoxKey keyAt(std::size_t index) const { return core_->keyAt(index); }
  std::vector<BoxKey> keys() const {
    std::vector<BoxKey> out;
    out.reserve(length());
    for (std::size_t i = 0; i < length(); ++i) out.push_back(core_->keyAt(i));
    return out;
  }
  std::vector<T> values() const {
    std::vector<T> out;
    out.reserve(length());
    for (std::size_t i = 0; i < length(); ++i) out.push_back(getAt(i));
    return out;
  }

  async::Task<void> put(BoxKey key, T value) {
    return core_->write(BoxCore::Change{std::move(key), BoxCodec<T>::toValue(std::move(value))});
  }
  async::Task<void> putAll(std::vector<std::pair<BoxKey, T>> entries) {
    std::vector<BoxCore::Change> changes;
    changes.reserve(entries.size());
    for (auto& [k, v] : entries) changes.push_back({k, BoxCodec<T>::toValue(std::move(v))});
    return core_->write(std::move(changes));
  }
  // Replaces the value at `index` (keeping its key).
  async::Task<void> putAt(std::size_t index, T value) {
    return put(core_->keyAt(index), std::move(value));
  }
  // Stores `value` under the next automatic integer key, which it yields.
  async::Task<std::uint32_t> add(T value) {
    std::vector<BoxValue> values;
    values.push_back(BoxCodec<T>::toValue(std::move(value)));
    return firstKey(core_->add(std::move(values)));
  }
  async::Task<std::vector<std::uint32_t>> addAll(std::vector<T> values) {
    std::vector<BoxValue> encoded;
    encoded.reserve(values.size());
    for (auto& v : values) encoded.push_back(BoxCodec<T>::toValue(std::move(v)));
    return core_->add(std::move(encoded));
  }
  async::Task<void> deleteKey(BoxKey key) {
    return core_->write(BoxCore::Change{std::move(key), std::nullopt});
  }
  async::Task<void> deleteAt(std::size_t index) { return deleteKey(core_->keyAt(index)); }
  async::Task<void> deleteAll(std::vector<BoxKey> keys) {
    std::vector<BoxCore::Change> changes;
    changes.reserve(keys.size());
    for (auto& k : keys) changes.push_back({std::move(k), std::nullopt});
    return core_->write(std::move(changes));
  }
  async::Task<void> close() { return core_->close(); }

  BoxCore& core() const { return *core_; }

 private:
  static async::Task<std::uint32_t> firstKey(async::Task<std::vector<std::uint32_t>> keys) {
    auto k = co_await std::move(keys);
    co_return k.front();
  }

  std::shared_ptr<BoxCore> core_;
};

}  // namespace pennalo::box
