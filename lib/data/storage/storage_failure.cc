/*
 * Turns exceptions from the box store and the file system into the StorageError kinds a screen
 * shows, by rethrowing the exception and matching it against the catch clauses in order. A failed
 * opening is judged by its cause when that cause is known, and an exception of any other type
 * yields null for the caller to rethrow. Paths are shown with the home folder as "~".
 */
#include "data/storage/storage_failure.h"

#include <glib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "box/box_errors.h"

namespace pennalo {
namespace {

using Kind = StorageError::Kind;

// Groups errno values into kinds; for example, both ENOSPC and EDQUOT become noSpace, and an
// unlisted code becomes other.
Kind kindOfErrno(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return Kind::noSpace;
    case EROFS:
      return Kind::readOnly;
    case EACCES:
    case EPERM:
      return Kind::noPermission;
    case EISDIR:
    case ELOOP:
    case ENOTDIR:
      return Kind::notAFile;
    default:
      return Kind::other;
  }
}

// The path as the student may read it: the home folder shown as "~".
std::string shownPath(const std::filesystem::path& path) {
  std::string text = path.string();
  std::string home = g_get_home_dir();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.size() > 1 && text.rfind(home + "/", 0) == 0) return "~" + text.substr(home.size());
  return text;
}

}  // namespace

std::shared_ptr<const StorageError> storageErrorFor(std::exception_ptr error) {
  if (!error) return nullptr;
  try {
    // The clauses are tried top to bottom and the first that matches decides the kind.
    std::rethrow_exception(error);
  } catch (const box::BoxLockedError&) {
    return std::make_shared<StorageError>(Kind::inUse);
  } catch (const box::BoxOpenError& e) {
    if (e.cause()) {
      // The cause is mapped by the same rules; a cause of unknown type gives null here and falls
      // back to other.
      if (auto cause = storageErrorFor(e.cause())) return cause;
    }
    return std::make_shared<StorageError>(Kind::other);
  } catch (const box::BoxUnsafeFileError& e) {
    return std::make_shared<StorageError>(Kind::notAFile, shownPath(e.path()));
  } catch (const box::BoxIoError& e) {
    return std::make_shared<StorageError>(kindOfErrno(e.code()));
  } catch (const box::BoxFormatError&) {
    return std::make_shared<StorageError>(Kind::damaged);
  } catch (const box::BoxError&) {
    return std::make_shared<StorageError>(Kind::other);
  } catch (const std::filesystem::filesystem_error& e) {
    return std::make_shared<StorageError>(kindOfErrno(e.code().value()), shownPath(e.path1()));
  } catch (...) {
    // Null tells the caller this is not a storage failure.
    return nullptr;
  }
}

}  // namespace pennalo
