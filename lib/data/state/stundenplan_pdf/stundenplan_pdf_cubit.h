// StundenplanPdfCubit: fetches the week timetable as a PDF that the server
// renders (light or dark) and saves it in the user's downloads directory as
// "Stundenplan von <name>.pdf".
//
// Created by the composition root with the shared client, the UserCubit it
// follows and the file layer that saves downloads; all must outlive it.
#pragma once

#include <optional>
#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/pennalo_api_v3.h"
#include "data/api/untis_api.h"
#include "data/pennalomodels/pennalo_user.h"
#include "data/state/stundenplan_pdf/stundenplan_pdf_state.h"
#include "platform/files/file_saver.h"

namespace pennalo {

class UserCubit;

class StundenplanPdfCubit : public async::Cubit<StundenplanPdfState> {
 public:
  // The message of the error state when the file cannot be saved.
  static constexpr const char* kSaveFailedMessage =
      "Der Stundenplan konnte nicht im Download-Ordner gespeichert werden. Bitte versuche es "
      "erneut.";

  // Starts in StundenplanPdfInitial; every UserLoggedIn of `userCubit`
  // remembers the account (nothing is downloaded).
  StundenplanPdfCubit(PennaloApiV3& api, UserCubit& userCubit, platform::FileSaver& files);

  // Remembers `dark`, emits StundenplanPdfDownloading, fetches the PDF and
  // saves it (replacing an earlier file of the same name); then emits
  // StundenplanPdfDownloaded(path) and at once StundenplanPdfInitial. An
  // error reply or a failed transfer emits StundenplanPdfDownloadError with
  // its error; a failed save emits it with an UnknownError
  // (kSaveFailedMessage).
  //
  // The file layer turns the account's name into one plain file name inside
  // the downloads directory whatever it holds, and writes the file through a
  // temporary file and a rename, so a link planted at the target is
  // replaced, never followed.
  async::Task<void> download(bool dark = false);
  // download() with the design of the last download.
  async::Task<void> retry();

  // The file name (without ".pdf") for an account's name.
  static std::string fileName(const std::string& name);

  bool lastDark() const { return dark_; }
  platform::FileSaver& files() { return files_; }

  // Cancels the subscription to UserCubit, then closes the holder.
  void close() override;

 private:
  UntisApi _untisApi;
  platform::FileSaver& files_;
  async::Subscription _userStream;
  std::optional<PennaloUser> user_;
  bool dark_ = false;
};

}  // namespace pennalo
