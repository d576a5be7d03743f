// Record adapters: how an app type is stored in a box. An adapter has a type
// id (0 ... 223), written into the file as the type byte id + 32, and writes
// its record with the store's own value encoding.
//
// Adapters are registered once per run with the BoxStore and are shared,
// immutable objects. They may be called from the store's I/O thread while a
// box is opened, so read/write must not touch loop-owned state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "box/box_value.h"

namespace pennalo::box {

class BinaryReader;
class BinaryWriter;

// A readable name of a C++ type ("pennalo::PennaloUser"), from its mangled name.
std::string typeName(const char* mangled);
inline std::string typeName(const std::type_info& type) { return typeName(type.name()); }

class TypeAdapterBase {
 public:
  static constexpr int kMaxTypeId = 223;

  // Throws BoxError when `typeId` is outside 0 ... 223.
  explicit TypeAdapterBase(int typeId);
  virtual ~TypeAdapterBase() = default;

  std::uint8_t typeId() const { return typeId_; }
  virtual std::type_index recordType() const = 0;
  std::string recordTypeName() const { return typeName(recordTypeInfo()); }

  // The payload after the type byte.
  virtual void writeRecord(BinaryWriter& writer, const void* object) const = 0;
  virtual std::shared_ptr<const void> readRecord(BinaryReader& reader) const = 0;

 protected:
  virtual const std::type_info& recordTypeInfo() const = 0;

 private:
  std::uint8_t typeId_;
};

template <class T>
class TypeAdapter : public TypeAdapterBase {
 public:
  using TypeAdapterBase::TypeAdapterBase;

  virtual T read(BinaryReader& reader) const = 0;
  virtual void write(BinaryWriter& writer, const T& record) const = 0;

  std::type_index recordType() const final { return std::type_index(typeid(T)); }
  void writeRecord(BinaryWriter& writer, const void* object) const final {
    write(writer, *static_cast<const T*>(object));
  }
  std::shared_ptr<const void> readRecord(BinaryReader& reader) const final {
    return std::make_shared<const T>(read(reader));
  }

 protected:
  const std::type_info& recordTypeInfo() const final { return typeid(T); }
};

// The adapters known to a store, by type id and by record type. A plain value
// type: the store hands a copy to each opening.
class AdapterRegistry {
 public:
  // Throws BoxError when the type id is already taken.
  void add(std::shared_ptr<const TypeAdapterBase> adapter);
  bool contains(std::uint8_t typeId) const { return byId_.count(typeId) != 0; }
  const TypeAdapterBase* byId(std::uint8_t typeId) const;
  // The first adapter registered for `type`, or nullptr.
  const TypeAdapterBase* byType(std::type_index type) const;

 private:
  std::map<std::uint8_t, std::shared_ptr<const TypeAdapterBase>> byId_;
  std::map<std::type_index, std::shared_ptr<const TypeAdapterBase>> byType_;
};

}  // namespace pennalo::box
