// PennaloError: the base of the app's error values. Errors cross from server
// access to the rest of the app as values (shared, immutable); callers tell
// the kinds apart by type (`error->is<UnauthenticatedError>()`).
#pragma once

#include <memory>
#include <string>
#include <typeinfo>

namespace pennalo {

class PennaloError {
 public:
  virtual ~PennaloError();

  // The German text for the user.
  virtual std::string toClientMessage() const = 0;

  template <class T>
  bool is() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // Same kind and, for kinds with data, the same data.
  virtual bool equals(const PennaloError& other) const { return typeid(*this) == typeid(other); }
};

using PennaloErrorPtr = std::shared_ptr<const PennaloError>;

}  // namespace pennalo
