// StorageError: the app's data on this device could not be read or written
// (a full disk, a read-only or forbidden data folder, something foreign at a
// data file's path, damaged data, or another running Pennalo holding the
// data). Not one of the server's error kinds: it is made from failures of
// the box store (data/storage/storage_failure.h) so that a screen can say
// what is wrong instead of waiting for good.
#pragma once

#include <string>
#include <utility>

#include "data/errors/pennalo_error.h"

namespace pennalo {

class StorageError final : public PennaloError {
 public:
  enum class Kind {
    noSpace,       // the disk is full
    readOnly,      // the data folder is on a read-only file system
    noPermission,  // the data folder or a data file may not be used
    notAFile,      // a data file's path holds a folder, a link or another special file
    damaged,       // stored data cannot be read (a retry does not help)
    inUse,         // another running Pennalo holds the data
    other,
  };

  // `file` names the file concerned for notAFile ("~/…/users.kist"); may be "".
  explicit StorageError(Kind kind, std::string file = "") : kind_(kind), file_(std::move(file)) {}

  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }

  // Whether trying again can help (after the student freed space, closed the
  // other window, ...): every kind but damaged data.
  bool retryCanHelp() const { return kind_ != Kind::damaged; }

  std::string toClientMessage() const override {
    switch (kind_) {
      case Kind::noSpace:
        return "Kein Speicherplatz mehr frei. Gib etwas Speicherplatz frei und versuche es "
               "erneut.";
      case Kind::readOnly:
        return "Der Datenordner von Pennalo ist schreibgeschützt, deshalb kann Pennalo nichts "
               "speichern.";
      case Kind::noPermission:
        return "Pennalo hat keine Berechtigung, seinen Datenordner zu benutzen.";
      case Kind::notAFile:
        return "Im Datenordner von Pennalo ist " +
               (file_.empty() ? std::string("eine Datendatei") : "„" + file_ + "“") +
               " keine normale Datei (sondern zum Beispiel ein Ordner oder eine Verknüpfung). "
               "Pennalo verändert sie nicht.";
      case Kind::damaged:
        return "Die gespeicherten Daten von Pennalo sind beschädigt und können nicht gelesen "
               "werden.";
      case Kind::inUse:
        return "Pennalo ist bereits geöffnet. Schließe das andere Pennalo-Fenster und versuche "
               "es erneut.";
      case Kind::other:
        break;
    }
    return "Pennalo kann seine Daten auf diesem Gerät nicht lesen oder speichern.";
  }

  bool equals(const PennaloError& other) const override {
    auto* o = dynamic_cast<const StorageError*>(&other);
    return o != nullptr && o->kind_ == kind_ && o->file_ == file_;
  }

 private:
  Kind kind_;
  std::string file_;
};

}  // namespace pennalo
