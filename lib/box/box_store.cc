#include "box/box_store.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iostream>
#include <span>

#include "async/timing.h"
#include "box/box_format.h"
#include "box/box_store_shared.h"

namespace pennalo::box {
namespace {

using detail::Entry;
using detail::Frame;
using detail::OpenedFile;

void say(std::string_view message) { std::cout << message << std::endl; }

// Builds the in-memory entries from the frames of a data file, in file order.
class EntryBuilder {
 public:
  explicit EntryBuilder(OpenedFile& out) : out_(out) {}

  void apply(std::size_t offset, std::uint32_t length, format::DecodedFrame&& frame) {
    auto& entries = out_.entries;
    std::size_t i;
    if (entries.empty() || entries.back().key < frame.key) {
      i = entries.size();
    } else {
      i = static_cast<std::size_t>(
          std::lower_bound(entries.begin(), entries.end(), frame.key,
                           [](const Entry& e, const BoxKey& k) { return e.key < k; }) -
          entries.begin());
    }
    bool found = i < entries.size() && entries[i].key == frame.key;
    auto at = entries.begin() + static_cast<std::ptrdiff_t>(i);
    if (frame.value || frame.deferred) {
      if (frame.key.isInt()) out_.autoKey = std::max<std::int64_t>(out_.autoKey, frame.key.asInt());
      auto stored =
          std::make_shared<Frame>(Frame{frame.deferred ? BoxValue() : std::move(*frame.value),
                                        static_cast<std::int64_t>(offset), length, frame.deferred});
      if (found) {
        at->frame = std::move(stored);
        ++out_.superseded;
      } else {
        entries.insert(at, Entry{std::move(frame.key), std::move(stored)});
      }
    } else if (found) {
      entries.erase(at);
      ++out_.superseded;
    }
  }

 private:
  OpenedFile& out_;
};

std::filesystem::path damagedCopy(const std::filesystem::path& dir, const std::string& name,
                                  const std::string& which) {
  return dir /
         (name + std::string(format::kDataSuffix) + std::string(format::kDamagedCopyInfix) + which);
}

// Keeps the bytes a recovery is about to cut off, so that the frames after a
// damaged one can still be salvaged (pennalo-box salvage). Throws when the
// copy cannot be made durable; the data file must then stay as it is.
std::filesystem::path keepCutOffBytes(BoxIo& io, const std::filesystem::path& dir,
                                      const std::string& name,
                                      std::span<const std::uint8_t> cutOff) {
  auto pending = damagedCopy(dir, name, std::string(format::kDamagedCopyPending));
  try {
    auto out = io.openFile(pending, true);
    out->writeAt(0, cutOff.first(std::min(cutOff.size(), format::kMaxDamagedCopyBytes)));
    out->sync();
  } catch (...) {
    try {
      io.remove(pending);
    } catch (...) {
    }
    throw;
  }
  auto numbered = [&](int n) { return damagedCopy(dir, name, std::to_string(n)); };
  io.remove(numbered(format::kMaxDamagedCopies));
  for (int n = format::kMaxDamagedCopies - 1; n >= 1; --n)
    if (io.exists(numbered(n))) io.rename(numbered(n), numbered(n + 1));
  io.rename(pending, numbered(1));
  io.syncDirectory(dir);
  return numbered(1);
}

// Steps 2-7 of opening, on the I/O thread.
OpenedFile openOnWorker(BoxIo& io, const std::filesystem::path& dir, const std::string& name,
                        const AdapterRegistry& adapters, const BoxCipher* cipher, BoxSync sync) {
  io.createDirectories(dir);
  auto data = dir / (name + std::string(format::kDataSuffix));
  auto compaction = dir / (name + std::string(format::kCompactionSuffix));
  OpenedFile opened;
  // The lock comes first: the leftover compaction file may belong to a
  // compaction that another process is running right now. If anything below
  // fails, destroying `opened` releases the lock again.
  opened.lock = io.lock(dir / (name + std::string(format::kLockSuffix)), name);

  bool created = false;
  if (io.exists(data)) {
    if (io.exists(compaction)) io.remove(compaction);
  } else if (io.exists(compaction)) {
    say(format::kRestoringMessage);
    io.rename(compaction, data);
    io.syncDirectory(dir);
  } else {
    created = true;
  }
  opened.file = io.openFile(data, false);
  if (created && sync == BoxSync::durable) io.syncDirectory(dir);

  std::shared_ptr<const FileContent> content = opened.file->readAll();
  EntryBuilder builder(opened);
  // Flat values are only checked here and built when read: the box keeps
  // the file's bytes instead of a copy of each value.
  auto scan = format::scanFrames(
      content->bytes(), adapters, cipher,
      [&](std::size_t offset, std::uint32_t length, format::DecodedFrame&& frame) {
        builder.apply(offset, length, std::move(frame));
      },
      format::Defer::flatPlainValues);
  bool deferred = std::any_of(opened.entries.begin(), opened.entries.end(),
                              [](const Entry& e) { return e.frame->deferred; });
  if (scan.broken) {
    say(format::kRecoveringMessage);
    auto kept = keepCutOffBytes(io, dir, name, content->bytes().subspan(scan.validLength));
    say(std::string(format::kKeptMessage) + kept.filename().string() + ".");
    content.reset();  // unmapped before the file is cut
    opened.file->truncate(scan.validLength);
    opened.file->sync();
    if (deferred) content = opened.file->readAll();
  }
  if (deferred) opened.content = std::move(content);
  opened.writeOffset = scan.validLength;
  return opened;
}

std::shared_ptr<BoxCore> checkType(std::shared_ptr<BoxCore> core, std::type_index type) {
  if (core->recordType() != type)
    throw BoxError("The box \"" + core->name() + "\" is already open and of type Box<" +
                   core->recordTypeName() + ">.");
  return core;
}

}  // namespace

BoxStore::BoxStore(std::shared_ptr<BoxIo> io, BoxSync sync, DurableAppends appends)
    : shared_(std::make_shared<detail::StoreShared>(std::move(io), sync, appends)),
      alive_(std::make_shared<bool>(true)) {}

BoxStore::~BoxStore() {
  *alive_ = false;
  auto open = std::move(shared_->open);
  for (auto& [name, core] : open) core->closeNow();
}

async::Task<void> BoxStore::init(std::filesystem::path home) {
  std::string text = home.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::filesystem::path dir(text);
  auto shared = shared_;
  // Jobs are named locals: GCC 12 mishandles lambda temporaries with
  // captures inside co_await expressions.
  // Jobs never hold the StoreShared: its last reference must not be dropped
  // on the I/O thread, whose worker it owns.
  // The home is kept even when it cannot be created now: every opening
  // tries again, so a folder made usable later (space freed, permission
  // given) works without a new store.
  home_ = dir;
  auto create = [io = shared->io, dir] { io->createDirectories(dir); };
  co_await async::runOnWorker(shared->worker, std::move(create));
}

void BoxStore::registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter) {
  shared_->adapters.add(std::move(adapter));
}

std::string BoxStore::boxFileName(const std::string& name) {
  std::string lower;
  icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(lower);
  if (lower.empty() || lower == "." || lower == ".." || lower.find('/') != std::string::npos ||
      lower.find('\0') != std::string::npos)
    throw BoxError("Invalid box name \"" + name + "\": a box name must be a plain file name");
  return lower;
}

bool BoxStore::isAdapterRegistered(std::uint8_t typeId) const {
  return shared_->adapters.contains(typeId);
}

async::Task<void> BoxStore::closeAll() {
  auto shared = shared_;
  std::vector<std::shared_ptr<BoxCore>> cores;
  for (auto& [name, core] : shared->open) cores.push_back(core);
  for (auto& core : cores) co_await core->close();
}

bool BoxStore::isBoxOpen(const std::string& name) const {
  return shared_->open.count(boxFileName(name)) != 0;
}

std::shared_ptr<BoxCore> BoxStore::openCoreFor(const std::string& name,
                                               std::type_index type) const {
  auto it = shared_->open.find(boxFileName(name));
  if (it == shared_->open.end()) throw BoxError("The box \"" + name + "\" is not open.");
  return checkType(it->second, type);
}

async::Task<std::shared_ptr<BoxCore>> BoxStore::openCore(std::string name, std::type_index type,
                                                         std::string typeName,
                                                         std::optional<BoxCipher> cipher) {
  std::string lower = boxFileName(name);
  auto shared = shared_;
  auto alive = alive_;

  if (auto it = shared->open.find(lower); it != shared->open.end()) {
    auto core = it->second;
    co_await async::nextLoopTurn();
    co_return checkType(std::move(core), type);
  }
  if (auto it = opening_.find(lower); it != opening_.end()) {
    async::Completer<std::shared_ptr<BoxCore>> waiter;
    it->second.push_back(waiter);
    auto core = co_await waiter.wait();
    co_return checkType(std::move(core), type);
  }
  if (!home_) throw BoxError("The box store has no home directory; initialise it first.");

  opening_[lower];
  auto dir = *home_;
  std::exception_ptr error;
  OpenedFile opened;
  try {
    auto read = [io = shared->io, dir, lower, adapters = shared->adapters, cipher,
                 sync = shared->sync] {
      return openOnWorker(*io, dir, lower, adapters, cipher ? &*cipher : nullptr, sync);
    };
    opened = co_await async::runOnWorker(shared->worker, std::move(read));
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) throw BoxError("The box store was closed while \"" + lower + "\" was opening.");

  auto waiters = std::move(opening_[lower]);
  opening_.erase(lower);
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const BoxOpenError&) {
    } catch (const std::exception& e) {
      error = std::make_exception_ptr(
          BoxOpenError(lower, "Cannot open the box \"" + lower + "\": " + e.what(), error));
    }
    for (auto& w : waiters) w.completeError(error);
    std::rethrow_exception(error);
  }
  auto core = std::make_shared<BoxCore>(shared, lower, dir, type, std::move(typeName),
                                        std::move(cipher), std::move(opened));
  shared->open[lower] = core;
  for (auto& w : waiters) w.complete(core);
  co_return core;
}

}  // namespace pennalo::box
