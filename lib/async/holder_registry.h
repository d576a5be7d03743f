// The holder registry: makes holders available by type to every screen.
// Entries are lazy: an entry's getter runs the first time its type is read,
// and the same instance is returned from then on. When the registry is
// destroyed, it closes every holder that was read, the last entry first.
//
// HolderOwner: owns the holders of a composition root. Every holder is made
// through it, so none can be left out at teardown: closeAll() (and the
// owner's destruction) closes them newest first — a holder that follows
// another lets go of it first — and the owner destroys them newest first.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "async/cubit.h"

namespace pennalo::async {

class HolderRegistry {
 public:
  HolderRegistry() = default;
  HolderRegistry(const HolderRegistry&) = delete;
  HolderRegistry& operator=(const HolderRegistry&) = delete;
  ~HolderRegistry() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->instance && !it->instance->isClosed()) it->instance->close();
  }

  template <class T>
  void provide(std::function<T&()> getter) {
    addEntry(std::type_index(typeid(T)), [getter] { return static_cast<Holder*>(&getter()); });
  }
  // An entry for a holder that exists already, read as `type`.
  void provide(std::type_index type, Holder& holder) {
    addEntry(type, [&holder] { return &holder; });
  }

  template <class T>
  T& read() {
    for (auto& e : entries_) {
      if (e.type != std::type_index(typeid(T))) continue;
      if (!e.instance) e.instance = e.getter();
      return static_cast<T&>(*e.instance);
    }
    throw std::logic_error(std::string("no holder provided for ") + typeid(T).name());
  }

  template <class T>
  bool provides() const {
    for (auto& e : entries_)
      if (e.type == std::type_index(typeid(T))) return true;
    return false;
  }

 private:
  struct Entry {
    std::type_index type;
    std::function<Holder*()> getter;
    Holder* instance;
  };
  void addEntry(std::type_index type, std::function<Holder*()> getter) {
    for (auto& e : entries_)
      if (e.type == type) throw std::logic_error("holder provided twice");
    entries_.push_back(Entry{type, std::move(getter), nullptr});
  }
  std::vector<Entry> entries_;
};

class HolderOwner {
 public:
  HolderOwner() = default;
  HolderOwner(const HolderOwner&) = delete;
  HolderOwner& operator=(const HolderOwner&) = delete;
  ~HolderOwner() {
    closeAll();
    while (!holders_.empty()) holders_.pop_back();
  }

  // Makes a holder that lives as long as the owner (or until closeAll()
  // and the owner's end); the newest made is the first to go.
  template <class T, class... Args>
  T& make(Args&&... args) {
    auto holder = std::make_unique<T>(std::forward<Args>(args)...);
    T& made = *holder;
    holders_.push_back(Owned{std::type_index(typeid(T)), std::move(holder)});
    return made;
  }

  // Closes every holder that is still open, newest first. Holders made
  // afterwards are closed by the next call or the owner's end.
  void closeAll() {
    for (auto it = holders_.rbegin(); it != holders_.rend(); ++it)
      if (!it->holder->isClosed()) it->holder->close();
  }

  // Gives `registry` an entry for every holder made so far, by its type.
  void provideTo(HolderRegistry& registry) const {
    for (const auto& owned : holders_) registry.provide(owned.type, *owned.holder);
  }

  std::size_t size() const { return holders_.size(); }

 private:
  struct Owned {
    std::type_index type;
    std::unique_ptr<Holder> holder;
  };
  std::vector<Owned> holders_;
};

}  // namespace pennalo::async
