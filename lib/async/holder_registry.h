// The holder registry: makes holders available by type to every screen.
// Entries are lazy: an entry's getter runs the first time its type is read,
// and the same instance is returned from then on. When the registry is
// destroyed, it closes every holder that was read, in the order of the
// entries.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "async/cubit.h"

namespace pennalo::async {

class HolderRegistry {
 public:
  HolderRegistry() = default;
  HolderRegistry(const HolderRegistry&) = delete;
  HolderRegistry& operator=(const HolderRegistry&) = delete;
  ~HolderRegistry() {
    for (auto& e : entries_)
      if (e.instance && !e.instance->isClosed()) e.instance->close();
  }

  template <class T>
  void provide(std::function<T&()> getter) {
    for (auto& e : entries_)
      if (e.type == std::type_index(typeid(T))) throw std::logic_error("holder provided twice");
    entries_.push_back(Entry{std::type_index(typeid(T)),
                             [getter] { return static_cast<Holder*>(&getter()); }, nullptr});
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
  std::vector<Entry> entries_;
};

}  // namespace pennalo::async
