#include "box/box.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <future>
#include <map>

#include "async/loop.h"
#include "async/timing.h"
#include "box/box_format.h"
#include "box/box_store_shared.h"

namespace pennalo::box {

using detail::Entry;
using detail::Frame;

struct BoxCore::CompactionOutcome {
  // The new file's bytes, when deferred frames are to be read from them.
  std::shared_ptr<const FileContent> content;
  // The copy was renamed into place: the new file is in use, so the offsets
  // must be updated even when `error` (the directory could not be synced).
  bool renamed = false;
  std::exception_ptr error;
  // The data file the copy replaced, still open (its name is gone). Closing
  // it frees its blocks, which takes a good part of a millisecond: the I/O
  // thread does that after it handed the outcome to the loop.
  std::shared_ptr<BoxFile> replaced;
};

// One change applied to memory by a write.
struct BoxCore::Applied {
  BoxKey key;
  std::shared_ptr<Frame> frame;     // nullptr: a deletion
  std::shared_ptr<Frame> previous;  // nullptr: the key was absent
  std::uint32_t length = 0;         // bytes of its frame in the encoded write
};

// A write whose changes are in memory but not yet in the file. It lives in
// the frame of the write() coroutine that waits for it.
//
// The writer resumes the awaiting write() itself rather than through a
// Completer: it runs from the loop in a later turn than the write was made
// (posted, or after the I/O thread's reply), so the awaiter still resumes
// from the loop, and a put costs one loop turn instead of two.
struct BoxCore::Transaction {
  std::size_t changes = 0;  // its entries in BoxCore::applied_
  std::coroutine_handle<> waiter;
  std::exception_ptr error;
  bool finished = false;

  void finish(std::exception_ptr e = nullptr) {
    finished = true;
    error = std::move(e);
    if (auto w = std::exchange(waiter, {})) w.resume();
  }

  auto wait() {
    struct Awaiter {
      Transaction* t;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        if (t->finished)
          async::post([h] { h.resume(); });
        else
          t->waiter = h;
      }
      void await_resume() const {
        if (t->error) std::rethrow_exception(t->error);
      }
    };
    return Awaiter{this};
  }
};

BoxCore::BoxCore(std::shared_ptr<detail::StoreShared> store, std::string name,
                 std::filesystem::path directory, std::type_index recordType,
                 std::string recordTypeName, std::optional<BoxCipher> cipher,
                 detail::OpenedFile opened)
    : store_(std::move(store)),
      name_(std::move(name)),
      directory_(std::move(directory)),
      recordType_(recordType),
      recordTypeName_(std::move(recordTypeName)),
      cipher_(std::move(cipher)),
      entries_(std::move(opened.entries)),
      autoKey_(opened.autoKey),
      superseded_(opened.superseded),
      content_(std::move(opened.content)),
      file_(std::move(opened.file)),
      lock_(std::move(opened.lock)),
      writeOffset_(opened.writeOffset) {}

BoxCore::~BoxCore() = default;

std::filesystem::path BoxCore::dataPath() const {
  return directory_ / (name_ + std::string(format::kDataSuffix));
}

void BoxCore::checkOpen() const {
  if (!open_) throw BoxError("The box \"" + name_ + "\" has already been closed.");
}

std::size_t BoxCore::lowerBound(const BoxKey& key) const {
  // Keys added by add() or in ascending order land at the end: no search.
  if (entries_.empty() || entries_.back().key < key) return entries_.size();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const BoxKey& k) { return e.key < k; });
  return static_cast<std::size_t>(it - entries_.begin());
}

const Frame* BoxCore::findFrame(const BoxKey& key) const {
  std::size_t i = lowerBound(key);
  if (i < entries_.size() && entries_[i].key == key) return entries_[i].frame.get();
  return nullptr;
}

BoxValue BoxCore::read(const Frame& frame) const {
  if (!frame.deferred) return frame.value;
  auto bytes = content_->bytes().subspan(static_cast<std::size_t>(frame.offset), frame.length);
  return std::move(*format::decodeFrame(bytes, store_->adapters, nullptr).value);
}

std::optional<BoxValue> BoxCore::get(const BoxKey& key) const {
  const Frame* frame = findFrame(key);
  if (frame == nullptr) return std::nullopt;
  return read(*frame);
}

const BoxKey& BoxCore::keyAt(std::size_t index) const {
  if (index >= entries_.size())
    throw std::out_of_range("Index " + std::to_string(index) + " is outside the box \"" + name_ +
                            "\" of length " + std::to_string(entries_.size()));
  return entries_[index].key;
}

BoxValue BoxCore::valueAt(std::size_t index) const {
  keyAt(index);
  return read(*entries_[index].frame);
}

void BoxCore::setEntry(const BoxKey& key, std::shared_ptr<Frame> frame) {
  std::size_t i = lowerBound(key);
  bool found = i < entries_.size() && entries_[i].key == key;
  if (frame) {
    if (found)
      entries_[i].frame = std::move(frame);
    else
      entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i),
                      Entry{key, std::move(frame)});
  } else if (found) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

namespace {

// A batch buffer that once held an unusually large write is not kept for the
// next ones.
constexpr std::size_t kKeptBufferCapacity = std::size_t{1} << 20;

void clearBuffer(Bytes& buffer) {
  if (buffer.capacity() > kKeptBufferCapacity)
    Bytes().swap(buffer);
  else
    buffer.clear();
}

// Where an append ended, or why it failed.
struct AppendOutcome {
  std::uint64_t at = 0;
  std::exception_ptr error;
};

template <class Append>
AppendOutcome attemptAppend(Append append) {
  try {
    return {append(), nullptr};
  } catch (...) {
    return {0, std::current_exception()};
  }
}

}  // namespace

bool BoxCore::stage(Change* changes, std::size_t count, Transaction& txn) {
  checkOpen();
  const BoxCipher* cipher = cipher_ ? &*cipher_ : nullptr;
  const std::size_t bytesBefore = queuedBytes_.size();
  const std::size_t appliedBefore = applied_.size();

  // Encode first: a value that cannot be written fails the call before
  // memory changes. A deletion counts only for a key present at that point
  // (in memory or by an earlier change of this write).
  bool deletes = std::any_of(changes, changes + count, [](const Change& c) { return !c.value; });
  std::map<BoxKey, bool> presentAfter;  // kept only when the write deletes
  try {
    for (std::size_t n = 0; n < count; ++n) {
      Change& change = changes[n];
      if (!change.value) {
        auto known = presentAfter.find(change.key);
        bool present = known != presentAfter.end() ? known->second : contains(change.key);
        if (!present) continue;
      }
      Applied applied{change.key, nullptr, nullptr, 0};
      if (change.value) applied.frame = std::make_shared<Frame>(Frame{std::move(*change.value)});
      applied.length = format::appendFrame(queuedBytes_, change.key,
                                           applied.frame ? &applied.frame->value : nullptr,
                                           store_->adapters, cipher);
      if (applied.frame) applied.frame->length = applied.length;
      if (deletes) presentAfter[change.key] = applied.frame != nullptr;
      applied_.push_back(std::move(applied));
    }
  } catch (...) {
    queuedBytes_.resize(bytesBefore);
    applied_.erase(applied_.begin() + static_cast<std::ptrdiff_t>(appliedBefore), applied_.end());
    throw;
  }
  txn.changes = applied_.size() - appliedBefore;
  if (txn.changes == 0) return false;

  for (std::size_t n = appliedBefore; n < applied_.size(); ++n) {
    Applied& applied = applied_[n];
    std::size_t i = lowerBound(applied.key);
    bool found = i < entries_.size() && entries_[i].key == applied.key;
    auto at = entries_.begin() + static_cast<std::ptrdiff_t>(i);
    if (found) {
      ++superseded_;
      applied.previous = std::exchange(at->frame, applied.frame);
      if (!applied.frame) entries_.erase(at);
    } else if (applied.frame) {
      entries_.insert(at, Entry{applied.key, applied.frame});
    }
    if (applied.frame && applied.key.isInt())
      autoKey_ = std::max<std::int64_t>(autoKey_, applied.key.asInt());
  }
  pending_.push_back(&txn);
  ++queued_;
  scheduleWriter();
  return true;
}

async::Task<void> BoxCore::write(std::vector<Change> changes) {
  auto self = shared_from_this();
  Transaction txn;
  if (!stage(changes.data(), changes.size(), txn)) {
    co_await async::nextLoopTurn();
    co_return;
  }
  co_await txn.wait();
}

async::Task<void> BoxCore::write(Change change) {
  auto self = shared_from_this();
  Transaction txn;
  if (!stage(&change, 1, txn)) {
    co_await async::nextLoopTurn();
    co_return;
  }
  co_await txn.wait();
}

bool BoxCore::syncs() const { return store_->sync == BoxSync::durable; }

bool BoxCore::appendsOnLoop() const {
  // Appends to the page cache do not wait for the disk; durable ones run on
  // the loop where the store says so, or while the disk's syncs are short.
  if (!syncs()) return true;
  switch (store_->durableAppends) {
    case DurableAppends::loop:
      return true;
    case DurableAppends::ioThread:
      return false;
    case DurableAppends::adaptive:
      return store_->placement.onLoop();
  }
  return false;
}

// The writer starts in a later loop turn, so that every write made in this
// turn goes into its append (and its sync).
void BoxCore::scheduleWriter() {
  if (writerRunning_ || writerScheduled_) return;
  writerScheduled_ = true;
  // The callback holds a plain pointer (no allocation for it); the box is
  // kept alive by this member until it runs.
  scheduledSelf_ = shared_from_this();
  async::post([this] {
    auto self = std::move(scheduledSelf_);
    writerScheduled_ = false;
    if (writerRunning_) return;
    if (queued_ > 0)
      startBatch();
    else
      for (auto& waiter : std::exchange(idleWaiters_, {})) waiter.complete();
  });
}

async::Task<std::vector<std::uint32_t>> BoxCore::add(std::vector<BoxValue> values) {
  checkOpen();
  if (autoKey_ + static_cast<std::int64_t>(values.size()) >
      static_cast<std::int64_t>(BoxKey::kMaxInt))
    throw BoxKeyError("The box \"" + name_ + "\" has no more automatic integer keys");
  std::vector<std::uint32_t> keys;
  std::vector<Change> changes;
  keys.reserve(values.size());
  changes.reserve(values.size());
  for (auto& v : values) {
    auto key = static_cast<std::uint32_t>(autoKey_ + 1 + static_cast<std::int64_t>(keys.size()));
    keys.push_back(key);
    changes.push_back({BoxKey(key), std::move(v)});
  }
  co_await write(std::move(changes));
  co_return keys;
}

// Undoes the changes of the batch (the oldest batchChanges_ of applied_),
// newest first, and drops them.
void BoxCore::undoBatch() {
  auto laterBegin = applied_.begin() + static_cast<std::ptrdiff_t>(batchChanges_);
  for (std::size_t n = batchChanges_; n-- > 0;) {
    Applied& a = applied_[n];
    // A later pending write of the same key keeps its value in memory; it
    // now replaces what this write had replaced.
    auto later =
        std::find_if(laterBegin, applied_.end(), [&](const Applied& c) { return c.key == a.key; });
    if (later != applied_.end()) {
      superseded_ -= later->previous ? 1 : 0;
      later->previous = a.previous;
      superseded_ += later->previous ? 1 : 0;
    } else {
      setEntry(a.key, a.previous);
    }
    if (a.previous) --superseded_;
  }
  applied_.erase(applied_.begin(), laterBegin);
  batchChanges_ = 0;
}

bool BoxCore::needsCompaction() const {
  if (superseded_ <= format::kCompactionMinSuperseded) return false;
  if (entries_.empty()) return true;
  return static_cast<double>(superseded_) / static_cast<double>(entries_.size()) >
         format::kCompactionRatio;
}

void BoxCore::startBatch() {
  writerRunning_ = true;
  // Every earlier batch has ended: what is pending now is the batch.
  batchWrites_ = queued_;
  batchChanges_ = applied_.size();
  queued_ = 0;
  std::swap(writing_, queuedBytes_);

  const bool adaptive = syncs() && store_->durableAppends == DurableAppends::adaptive;
  if (appendsOnLoop()) {
    const auto started = std::chrono::steady_clock::now();
    AppendOutcome outcome = attemptAppend([this] { return append(writing_); });
    if (adaptive) store_->placement.appended(std::chrono::steady_clock::now() - started);
    batchAppended(outcome.at, outcome.error);
    return;
  }
  // The job never drops the last reference to the box on the I/O thread:
  // it hands its reference to the loop callback.
  store_->worker.submit([this, adaptive, self = shared_from_this()]() mutable {
    const auto started = std::chrono::steady_clock::now();
    AppendOutcome outcome = attemptAppend([this] { return append(writing_); });
    const auto took = std::chrono::steady_clock::now() - started;
    async::post([self = std::move(self), outcome, adaptive, took] {
      if (adaptive) self->store_->placement.appended(took);
      self->batchAppended(outcome.at, outcome.error);
    });
  });
}

void BoxCore::batchAppended(std::uint64_t at, std::exception_ptr error) {
  clearBuffer(writing_);
  if (error) {
    undoBatch();
    endBatch(error);
    return;
  }
  for (std::size_t n = 0; n < batchChanges_; ++n) {
    Applied& a = applied_[n];
    if (a.frame) a.frame->offset = static_cast<std::int64_t>(at);
    at += a.length;
  }
  applied_.erase(applied_.begin(), applied_.begin() + static_cast<std::ptrdiff_t>(batchChanges_));
  batchChanges_ = 0;
  // Compaction copies frames by their file offsets, so it runs only when
  // every frame in memory has been written.
  if (pending_.size() == batchWrites_ && needsCompaction()) {
    startCompaction();
    return;
  }
  endBatch(nullptr);
}

void BoxCore::startCompaction() {
  compacting_.clear();
  compacting_.reserve(entries_.size());
  bool deferred = false;
  for (const auto& e : entries_) {
    compacting_.push_back(e.frame);
    deferred = deferred || e.frame->deferred;
  }
  std::sort(compacting_.begin(), compacting_.end(),
            [](const auto& a, const auto& b) { return a->offset < b->offset; });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> spans;
  spans.reserve(compacting_.size());
  for (const auto& f : compacting_)
    spans.emplace_back(static_cast<std::uint64_t>(f->offset), f->length);
  supersededBeforeCompaction_ = superseded_;

  if (!syncs()) {
    // Without syncs the copy does not wait for the disk either: it runs on
    // the loop like the appends.
    CompactionOutcome outcome;
    try {
      outcome = compactOnWorker(spans, deferred);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    compacted(std::move(outcome));
    return;
  }
  store_->worker.submit(
      [this, self = shared_from_this(), spans = std::move(spans), deferred]() mutable {
        auto outcome = std::make_shared<CompactionOutcome>();
        try {
          *outcome = compactOnWorker(spans, deferred);
        } catch (...) {
          outcome->error = std::current_exception();
        }
        auto replaced = std::move(outcome->replaced);
        async::post([self = std::move(self), outcome] { self->compacted(std::move(*outcome)); });
        replaced.reset();
      });
}

void BoxCore::compacted(CompactionOutcome outcome) {
  auto live = std::move(compacting_);
  if (!outcome.error || outcome.renamed) {
    std::int64_t position = 0;
    for (auto& f : live) {
      f->offset = position;
      position += f->length;
    }
    // Deferred frames are read at their new offsets from now on; the old
    // file's bytes go with their last reader.
    content_ = std::move(outcome.content);
    // Writes made while the copy ran still supersede frames of the new file.
    superseded_ -= supersededBeforeCompaction_;
  }
  // A failed compaction leaves the old file in use; the write succeeded.
  if (outcome.error) async::reportUnhandled(outcome.error);
  endBatch(nullptr);
}

void BoxCore::endBatch(std::exception_ptr error) {
  auto self = shared_from_this();  // the resumed writes may drop the last other reference
  std::vector<Transaction*> done = std::move(finishing_);
  done.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(batchWrites_));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(batchWrites_));
  batchWrites_ = 0;
  writerRunning_ = false;
  // Writes made by the resumed awaiters start the writer again, in a later
  // turn than they were made.
  for (Transaction* t : done) t->finish(error);
  done.clear();
  if (finishing_.capacity() < done.capacity()) finishing_ = std::move(done);
  if (writerRunning_ || writerScheduled_) return;
  if (queued_ > 0)
    scheduleWriter();
  else
    for (auto& waiter : std::exchange(idleWaiters_, {})) waiter.complete();
}

std::uint64_t BoxCore::append(const Bytes& bytes) {
  if (!file_) throw BoxError("The box \"" + name_ + "\" has already been closed.");
  std::uint64_t at = writeOffset_;
  try {
    file_->writeAt(at, bytes);
    if (syncs()) file_->sync();
  } catch (...) {
    // Cut off whatever part of the write reached the file; the next write
    // starts at the same place either way.
    try {
      file_->truncate(at);
    } catch (...) {
    }
    throw;
  }
  writeOffset_ = at + bytes.size();
  return at;
}

BoxCore::CompactionOutcome BoxCore::compactOnWorker(
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& frames, bool keepContent) {
  if (!file_) throw BoxError("The box \"" + name_ + "\" has already been closed.");
  BoxIo& io = *store_->io;
  auto target = directory_ / (name_ + std::string(format::kCompactionSuffix));
  auto out = io.openFile(target, true);
  CompactionOutcome outcome;
  std::uint64_t written = 0;
  bool exchanged = false;
  try {
    // Buffers no larger than the live frames: a small box (one key written
    // over and over) copies a few bytes without a fresh 64 kB allocation.
    std::uint64_t total = 0;
    for (const auto& frame : frames) total += frame.second;
    auto bufferSize = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(total, 1, format::kCompactionBufferSize));
    Bytes window(bufferSize);
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    Bytes pendingOut;
    pendingOut.reserve(bufferSize);
    auto flush = [&] {
      out->writeAt(written, pendingOut);
      written += pendingOut.size();
      pendingOut.clear();
    };
    for (auto [offset, length] : frames) {
      std::uint64_t pos = offset;
      std::uint64_t left = length;
      while (left > 0) {
        if (pos < windowStart || pos >= windowStart + windowLength) {
          windowStart = pos;
          windowLength = file_->readAt(pos, window);
          if (windowLength == 0) throw BoxError("Could not compact box: Unexpected EOF.");
        }
        std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, windowStart + windowLength - pos));
        const auto* from = window.data() + (pos - windowStart);
        pendingOut.insert(pendingOut.end(), from, from + n);
        if (pendingOut.size() >= format::kCompactionBufferSize) flush();
        pos += n;
        left -= n;
      }
    }
    flush();
    if (syncs()) out->sync();
    if (keepContent) outcome.content = out->readAll();
    // Without syncs the copy takes the data file's name by an exchange of
    // the two names, and the old file then goes: renamed over the data
    // file, ext4 would start writing the copy to the disk at once (a fresh
    // file replacing another is flushed), on the loop, and a copy soon
    // replaced again would get blocks only to free them. A leftover
    // compaction file is deleted at the next opening either way.
    if (!syncs() && io.exchange(target, dataPath()))
      exchanged = true;
    else
      io.rename(target, dataPath());
  } catch (...) {
    out.reset();
    try {
      io.remove(target);
    } catch (...) {
    }
    throw;
  }
  // The renamed file is the data file now, whatever happens next.
  outcome.renamed = true;
  const std::uint64_t replacedSize = writeOffset_;
  std::shared_ptr<BoxFile> replaced = std::exchange(file_, std::move(out));
  // Closing the replaced file frees its blocks, which can take milliseconds;
  // on the loop (BoxSync::none) that is left to the I/O thread, a group of
  // files at a time: waking that thread after every compaction would cost
  // the loop its core on a busy machine.
  if (!syncs()) {
    replaced_.push_back(std::move(replaced));
    replacedBytes_ += replacedSize;
    if (replaced_.size() >= kMaxReplacedFiles || replacedBytes_ >= kMaxReplacedBytes) {
      store_->worker.submit([files = std::exchange(replaced_, {})] {});
      replacedBytes_ = 0;
    }
  } else {
    outcome.replaced = std::move(replaced);
  }
  if (exchanged) {
    // The old file's name; a failure leaves a leftover that the next
    // compaction or opening replaces.
    try {
      io.remove(target);
    } catch (...) {
    }
  }
  writeOffset_ = written;
  try {
    if (syncs()) io.syncDirectory(directory_);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

async::Task<void> BoxCore::close() {
  auto self = shared_from_this();
  while (writerRunning_ || writerScheduled_) {
    async::Completer<> idle;
    idleWaiters_.push_back(idle);
    co_await idle.wait();
  }
  if (!open_) {
    co_await async::nextLoopTurn();
    co_return;
  }
  open_ = false;
  auto it = store_->open.find(name_);
  if (it != store_->open.end() && it->second.get() == this) store_->open.erase(it);
  auto release = [this] {
    file_.reset();
    replaced_.clear();
    lock_.reset();
  };
  co_await async::runOnWorker(store_->worker, std::move(release));
}

void BoxCore::closeNow() {
  open_ = false;
  // Writes still waiting for their turn are appended (and synced) before the
  // file is closed; their awaiters resume from the loop, if it runs again.
  auto firstWaiting = pending_.end() - static_cast<std::ptrdiff_t>(queued_);
  std::vector<Transaction*> waiting(firstWaiting, pending_.end());
  std::size_t waitingChanges = 0;
  for (Transaction* t : waiting) waitingChanges += t->changes;
  pending_.erase(firstWaiting, pending_.end());
  applied_.erase(applied_.end() - static_cast<std::ptrdiff_t>(waitingChanges), applied_.end());
  queued_ = 0;
  auto buffer = std::make_shared<Bytes>(std::move(queuedBytes_));
  queuedBytes_.clear();
  std::promise<void> closed;
  auto done = closed.get_future();
  store_->worker.submit([this, &closed, buffer, waiting = std::move(waiting)] {
    std::exception_ptr error;
    if (!buffer->empty()) {
      try {
        append(*buffer);
      } catch (...) {
        error = std::current_exception();
      }
    }
    for (Transaction* t : waiting) async::post([t, error] { t->finish(error); });
    file_.reset();
    replaced_.clear();
    lock_.reset();
    closed.set_value();
  });
  done.wait();
}

}  // namespace pennalo::box
