// The fault fixture of the box tests: a store on a fresh directory whose
// file system can be told to fail writes, plus verbs that damage the files
// the way crashes and bad disks do (truncate, flip a bit, append bytes) and
// one that makes damage look intact again (fix a frame's CRC).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "await_task.h"
#include "box/box_store.h"
#include "fault_box_io.h"
#include "isolated_environment.h"

namespace pennalo::box::testing {

using pennalo::testing::await;

using FaultIo = FaultBoxIo;

class BoxFixture : public ::testing::Test {
 public:
  BoxFixture();
  ~BoxFixture() override;

  // Closes the store (after its pending writes) and creates a new one on the same directory.
  void reopenStore();
  // Waits for pending writes, then closes every box and destroys the store.
  void closeStore();
  BoxStore& store() { return *store_; }

  template <class T = BoxValue>
  Box<T> open(const std::string& name, std::optional<BoxCipher> cipher = std::nullopt) {
    return await(store_->openBox<T>(name, std::move(cipher)));
  }

  std::filesystem::path file(const std::string& name) const { return dir_ / (name + ".kist"); }
  Bytes bytes(const std::string& name) const;
  void writeBytes(const std::string& name, const Bytes& content) const;
  std::uintmax_t size(const std::string& name) const;

  // Damage verbs on the data file of box `name`.
  void truncate(const std::string& name, std::uintmax_t size) const;
  void flipBit(const std::string& name, std::size_t offset, int bit) const;
  void append(const std::string& name, const Bytes& extra) const;
  void setU32(const std::string& name, std::size_t offset, std::uint32_t value) const;
  void setByte(const std::string& name, std::size_t offset, std::uint8_t value) const;
  // Recomputes the CRC of the frame at `offset` (seeded like the box).
  void fixCrc(const std::string& name, std::size_t offset, std::uint32_t seed = 0) const;
  // Offsets of the intact frames from the start of the file.
  std::vector<std::size_t> frameOffsets(const std::string& name, std::uint32_t seed = 0) const;

  std::filesystem::path dir_;
  std::shared_ptr<FaultIo> io_;
  std::unique_ptr<BoxStore> store_;
};

}  // namespace pennalo::box::testing
