// SubjectModel: a subject of the timetable (short and long name), as
// NamedReferenceModel describes it.
#pragma once

#include "data/pennalomodels/named_reference_model.h"

namespace pennalo {

struct SubjectKind;
using SubjectModel = NamedReferenceModel<SubjectKind>;

}  // namespace pennalo
