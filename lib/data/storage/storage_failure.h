// Turning failures of the box store into the StorageError a screen shows.
#pragma once

#include <exception>
#include <memory>

#include "data/errors/storage_error.h"

namespace pennalo {

// The StorageError for `error` when it is a failure of the box store (or of
// the file system under it), else null: the caller rethrows what it does
// not know. A failed opening is judged by the error that caused it.
std::shared_ptr<const StorageError> storageErrorFor(std::exception_ptr error);

}  // namespace pennalo
