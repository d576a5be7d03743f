// An owning reference to a GObject (g_object_unref on destruction).
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace pennalo {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns.
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.object_ = object;
    return p;
  }
  // Adds a reference of its own.
  static GObjectPtr share(T* object) {
    if (object != nullptr) g_object_ref(object);
    return adopt(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
// An owning reference to a GBytes.
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

}  // namespace pennalo
