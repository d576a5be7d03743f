// Services: the platform services the screens reach through the root view
// (opening links, the window's orientation, the HTTP sessions, ...), by
// type. The entries are references; the composition root (or a test) owns
// the services, and they must outlive the root view.
#pragma once

#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace pennalo::toolkit {

class Services {
 public:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Registers `service` as the service of type T. Throws std::logic_error
  // when T is registered already.
  template <class T>
  void provide(T& service) {
    if (find(typeid(T)) != nullptr) throw std::logic_error("service provided twice");
    entries_.push_back({std::type_index(typeid(T)), &service});
  }

  // The service of type T; throws std::logic_error when there is none.
  template <class T>
  T& get() const {
    if (void* service = find(typeid(T))) return *static_cast<T*>(service);
    throw std::logic_error(std::string("no service provided for ") + typeid(T).name());
  }

  template <class T>
  bool provides() const {
    return find(typeid(T)) != nullptr;
  }

 private:
  void* find(const std::type_info& type) const {
    for (const auto& e : entries_)
      if (e.type == std::type_index(type)) return e.service;
    return nullptr;
  }
  struct Entry {
    std::type_index type;
    void* service;
  };
  std::vector<Entry> entries_;
};

}  // namespace pennalo::toolkit
