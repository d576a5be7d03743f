// The record adapters of the app's boxes. Each stores its record as one
// string value holding the JSON text of the model's own writer (toJson), and
// reads it back with the model's reader. The type id is given when the
// adapter is created (Storage uses 0 ... 5).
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

// `T` is stored as the text of `record.toJson()` and read with `fromJson`.
template <class T, T (*fromJson)(const Json&)>
class JsonRecordAdapter final : public box::TypeAdapter<T> {
 public:
  using box::TypeAdapter<T>::TypeAdapter;

  // Text that is not JSON, or JSON the model's reader refuses, throws; the
  // opening of the box then fails with an error naming the box.
  T read(box::BinaryReader& reader) const override {
    return fromJson(Json::parse(reader.readValue().asString()));
  }
  void write(box::BinaryWriter& writer, const T& record) const override {
    writer.writeValue(record.toJson().dump());
  }
};

// The account is stored with its token: toJson includes "token", and the
// reader takes it from there.
PennaloUser readStoredPennaloUser(const Json& json);

using PennaloUserAdapter = JsonRecordAdapter<PennaloUser, readStoredPennaloUser>;
using VertretungsplanResultAdapter =
    JsonRecordAdapter<VertretungsplanResult, VertretungsplanResult::fromJson>;
using TermineResultAdapter = JsonRecordAdapter<TermineResult, TermineResult::parseJson>;
using StundenplanResultAdapter = JsonRecordAdapter<StundenplanResult, StundenplanResult::parseJson>;
using CoursesResultAdapter = JsonRecordAdapter<CoursesResult, CoursesResult::parseJson>;
using SettingsModelAdapter = JsonRecordAdapter<SettingsModel, SettingsModel::fromJson>;

}  // namespace pennalo
