/*
 * Fetches the timetable PDF for the account from the last UserLoggedIn and hands the bytes to the
 * file saver. The subscription only records that account, so nothing is fetched until the screen
 * calls download() or retry(). dark_ keeps the chosen design so that retry() can reuse it.
 */
#include "data/state/stundenplan_pdf/stundenplan_pdf_cubit.h"

#include <memory>

#include "data/errors/unknown_error.h"
#include "data/state/user/user_cubit.h"

namespace pennalo {

StundenplanPdfCubit::StundenplanPdfCubit(PennaloApiV3& api, UserCubit& userCubit,
                                         platform::FileSaver& files)
    : Cubit(std::make_shared<StundenplanPdfInitial>()), _untisApi(api), files_(files) {
  _userStream = userCubit.listen([this](const UserCubit::StatePtr& state) {
    if (state->is<UserLoggedIn>()) user_ = state->as<UserLoggedIn>().user;
  });
}

std::string StundenplanPdfCubit::fileName(const std::string& name) {
  return "Stundenplan von " + name;
}

async::Task<void> StundenplanPdfCubit::download(bool dark) {
  // Stored before anything can fail, so retry() after an error repeats the same design.
  dark_ = dark;
  emit(std::make_shared<StundenplanPdfDownloading>());
  PennaloUser user = user_.value_or(PennaloUser{});

  auto result = co_await _untisApi.getStundenplanPDF(user.token, dark);
  if (!result.success()) {
    emit(std::make_shared<StundenplanPdfDownloadError>(result.error()));
    co_return;
  }

  std::filesystem::path path;
  try {
    path = co_await files_.saveFile(fileName(user.name), std::move(result.result()), "pdf",
                                    "application/pdf");
  } catch (...) {
    // No downloads directory, a full disk, a directory in the file's place:
    // the student sees that saving failed and may try again.
    emit(std::make_shared<StundenplanPdfDownloadError>(
        std::make_shared<UnknownError>(kSaveFailedMessage)));
    co_return;
  }
  emit(std::make_shared<StundenplanPdfDownloaded>(path));
  // Going back to Initial right after Downloaded means the screen sees the success once and can
  // then offer a fresh download.
  emit(std::make_shared<StundenplanPdfInitial>());
}

async::Task<void> StundenplanPdfCubit::retry() { return download(dark_); }

void StundenplanPdfCubit::close() {
  _userStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
