// RoomModel: a room of the timetable (short and long name), as
// NamedReferenceModel describes it.
#pragma once

#include "data/pennalomodels/named_reference_model.h"

namespace pennalo {

struct RoomKind;
using RoomModel = NamedReferenceModel<RoomKind>;

}  // namespace pennalo
