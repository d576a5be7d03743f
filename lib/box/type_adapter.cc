/*
 * Demangles C++ type names for messages, checks adapter type ids against 0 ... 223, and keeps the
 * registry's two maps, by id and by record type, which add fills together.
 */
#include "box/type_adapter.h"

#include <cxxabi.h>

#include <cstdlib>

namespace pennalo::box {

std::string typeName(const char* mangled) {
  int status = 0;
  // The demangler returns a buffer that must be freed; when it gives null (a name it cannot
  // demangle), the mangled text itself is returned.
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (readable == nullptr) return mangled;
  std::string name(readable);
  std::free(readable);
  return name;
}

TypeAdapterBase::TypeAdapterBase(int typeId) {
  if (typeId < 0 || typeId > kMaxTypeId)
    throw BoxError("TypeId " + std::to_string(typeId) +
                   " not allowed. Type ids have to be in the range 0 - 223.");
  typeId_ = static_cast<std::uint8_t>(typeId);
}

void AdapterRegistry::add(std::shared_ptr<const TypeAdapterBase> adapter) {
  std::uint8_t id = adapter->typeId();
  // The id check comes before either map changes, so a duplicate id leaves the registry as it was.
  if (byId_.count(id) != 0)
    throw BoxError("There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
  // emplace keeps an existing entry, so byType still finds the first adapter for the type; a later
  // one is found only by its id.
  byType_.emplace(adapter->recordType(), adapter);
  byId_.emplace(id, std::move(adapter));
}

const TypeAdapterBase* AdapterRegistry::byId(std::uint8_t typeId) const {
  auto it = byId_.find(typeId);
  return it == byId_.end() ? nullptr : it->second.get();
}

const TypeAdapterBase* AdapterRegistry::byType(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second.get();
}

}  // namespace pennalo::box
