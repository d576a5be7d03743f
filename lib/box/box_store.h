// The box store: named boxes in one home directory, the registered record
// adapters, and one I/O thread for the file operations of its boxes that may
// wait for the disk (openings, compactions, closing, and durable appends
// while syncs are slow); the writes of a box stay in order wherever they run.
//
// Usage (the entry owns the store for the whole run):
//   BoxStore store;
//   co_await store.init(dataHome / "pennalo");
//   store.registerAdapter(std::make_shared<MyAdapter>(0));
//   Box<MyRecord> box = co_await store.openBox<MyRecord>("records");
//
// Opening a box:
//  - the name is lower-cased; names that are empty, contain "/" or NUL, or
//    are "." or ".." are refused;
//  - a box already open is returned; opened for another record type it is an
//    error naming the box and its type; an opening already under way is
//    waited for;
//  - files NAME.kist (data), NAME.kistc (compaction), NAME.lock; the lock is
//    an exclusive flock held while the box is open, and a box held by
//    another process fails with BoxLockedError;
//  - a broken tail is cut off ("Recovering corrupted box."), after the
//    cut-off bytes were kept in NAME.kist.damaged-1 (at most three such
//    copies per box, the newest first; see box_format.h); when that copy
//    cannot be written the opening fails and the file is left as it was.
//    Any other content error fails the opening with BoxOpenError naming the
//    box, and the file is left untouched;
//  - a data, compaction or lock path that is not a regular file of this
//    user (a symbolic link, a directory, a FIFO) fails the opening with
//    BoxOpenError whose cause() is a BoxUnsafeFileError; nothing is changed.
// A failed opening's BoxOpenError carries the error that caused it.
// Files are created 0600, directories 0700.
//
// Durability: with BoxSync::durable (the default, what the app uses) a write
// completes after fdatasync; with BoxSync::none once it is in the file (see
// BoxSync in box.h). A durable append waits for its sync on the loop only
// while the disk's syncs stay short (DurableAppends::adaptive, the default).
//
// All calls are made on the loop thread; tasks resume from the loop. The
// store owns its open boxes until it is destroyed, which closes them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "async/completer.h"
#include "async/task.h"
#include "box/box.h"
#include "box/box_cipher.h"
#include "box/box_io.h"
#include "box/type_adapter.h"

namespace pennalo::box {

class BoxStore {
 public:
  explicit BoxStore(std::shared_ptr<BoxIo> io = std::make_shared<PosixBoxIo>(),
                    BoxSync sync = BoxSync::durable,
                    DurableAppends appends = DurableAppends::adaptive);
  ~BoxStore();
  BoxStore(const BoxStore&) = delete;
  BoxStore& operator=(const BoxStore&) = delete;

  // Sets the home directory (a trailing "/" is dropped) and creates it. When
  // the creation fails the home is still set (and the error thrown): each
  // opening of a box creates it again, and fails with the cause until it can.
  async::Task<void> init(std::filesystem::path home);
  const std::optional<std::filesystem::path>& home() const { return home_; }

  // Throws BoxError when the adapter's type id is already registered.
  void registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter);
  bool isAdapterRegistered(std::uint8_t typeId) const;

  // Opens (or returns the open) box `name` for records of type T, encrypted
  // when `cipher` is given.
  template <class T>
  async::Task<Box<T>> openBox(std::string name, std::optional<BoxCipher> cipher = std::nullopt) {
    auto core = co_await openCore(std::move(name), std::type_index(typeid(T)), typeName(typeid(T)),
                                  std::move(cipher));
    co_return Box<T>(std::move(core));
  }

  bool isBoxOpen(const std::string& name) const;
  // The open box `name`; throws BoxError when it is not open or of another type.
  template <class T>
  Box<T> box(const std::string& name) const {
    return Box<T>(openCoreFor(name, std::type_index(typeid(T))));
  }

  // Waits for the pending writes of every open box, then closes them all.
  // For runs that end on their own (the background runner, tools, tests):
  // the app itself never closes its boxes.
  async::Task<void> closeAll();

  // The lower-cased box name, or BoxError for a name that cannot be a box.
  static std::string boxFileName(const std::string& name);

 private:
  async::Task<std::shared_ptr<BoxCore>> openCore(std::string name, std::type_index type,
                                                 std::string typeName,
                                                 std::optional<BoxCipher> cipher);
  std::shared_ptr<BoxCore> openCoreFor(const std::string& name, std::type_index type) const;
  void forget(const std::string& name);

  std::shared_ptr<detail::StoreShared> shared_;
  std::optional<std::filesystem::path> home_;
  std::map<std::string, std::vector<async::Completer<std::shared_ptr<BoxCore>>>> opening_;
  std::shared_ptr<bool> alive_;
};

}  // namespace pennalo::box
