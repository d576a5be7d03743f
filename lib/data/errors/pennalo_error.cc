/*
 * Defines PennaloError's virtual destructor out of line, in this one source file.
 */
#include "data/errors/pennalo_error.h"

namespace pennalo {

PennaloError::~PennaloError() = default;

}  // namespace pennalo
