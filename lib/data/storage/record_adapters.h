// The record adapters of the app's boxes. Each stores its record as one
// string value holding the JSON text of the model's own writer, and reads it
// back with the model's reader. The type id is given when the adapter is
// created (Storage uses 0 ... 5).
//
// Adapters run on the box store's I/O thread while a box opens; the models'
// readers are pure functions, so that is safe.
#pragma once

#include "box/box_format.h"
#include "box/type_adapter.h"
#include "data/api/models/courses_result.h"
#include "data/api/models/stundenplan_result.h"
#include "data/api/models/termine_result.h"
#include "data/api/models/vertretungsplan_result.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/storage/settings_model.h"
#include "utils/json_object.h"

namespace pennalo {

template <class T>
class JsonRecordAdapter : public box::TypeAdapter<T> {
 public:
  using box::TypeAdapter<T>::TypeAdapter;

  // Text that is not JSON, or JSON the model's reader refuses, throws; the
  // opening of the box then fails with an error naming the box.
  T read(box::BinaryReader& reader) const final {
    return fromJsonText(Json::parse(reader.readValue().asString()));
  }
  void write(box::BinaryWriter& writer, const T& record) const final {
    writer.writeValue(toJsonText(record).dump());
  }

 protected:
  virtual T fromJsonText(const Json& json) const = 0;
  virtual Json toJsonText(const T& record) const = 0;
};

// The account with its token: written by toJson (which includes "token"),
// read by fromJson with the token taken from the object's "token".
class PennaloUserAdapter : public JsonRecordAdapter<PennaloUser> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  PennaloUser fromJsonText(const Json& json) const override;
  Json toJsonText(const PennaloUser& user) const override { return user.toJson(); }
};

class VertretungsplanResultAdapter : public JsonRecordAdapter<VertretungsplanResult> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  VertretungsplanResult fromJsonText(const Json& json) const override {
    return VertretungsplanResult::fromJson(json);
  }
  Json toJsonText(const VertretungsplanResult& r) const override { return r.toJson(); }
};

class TermineResultAdapter : public JsonRecordAdapter<TermineResult> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  TermineResult fromJsonText(const Json& json) const override {
    return TermineResult::parseJson(json);
  }
  Json toJsonText(const TermineResult& r) const override { return r.toJson(); }
};

class StundenplanResultAdapter : public JsonRecordAdapter<StundenplanResult> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  StundenplanResult fromJsonText(const Json& json) const override {
    return StundenplanResult::parseJson(json);
  }
  Json toJsonText(const StundenplanResult& r) const override { return r.toJson(); }
};

class CoursesResultAdapter : public JsonRecordAdapter<CoursesResult> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  CoursesResult fromJsonText(const Json& json) const override {
    return CoursesResult::parseJson(json);
  }
  Json toJsonText(const CoursesResult& r) const override { return r.toJson(); }
};

class SettingsModelAdapter : public JsonRecordAdapter<SettingsModel> {
 public:
  using JsonRecordAdapter::JsonRecordAdapter;

 protected:
  SettingsModel fromJsonText(const Json& json) const override {
    return SettingsModel::fromJson(json);
  }
  Json toJsonText(const SettingsModel& s) const override { return s.toJson(); }
};

}  // namespace pennalo
