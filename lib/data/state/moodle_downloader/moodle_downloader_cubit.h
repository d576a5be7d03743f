// MoodleDownloaderCubit: the flow of the course inspector's download
// dialog. The browser reports a file (downloadAsk), the student confirms
// (downloadAsked), and the file is fetched with the Moodle session cookie
// into the app's download folder (MoodleApi::downloadFile).
//
// Follows MoodleCookieCubit: every MoodleCookieDownloaded keeps the session
// value. Created by the composition root after every other holder; the
// client and the cookie holder must outlive it.
#pragma once

#include <string>

#include "async/cubit.h"
#include "async/task.h"
#include "data/api/moodle_api.h"
#include "data/api/pennalo_api_v3.h"
#include "data/state/moodle_downloader/moodle_downloader_state.h"

namespace pennalo {

class MoodleCookieCubit;

class MoodleDownloaderCubit : public async::Cubit<MoodleDownloaderState> {
 public:
  MoodleDownloaderCubit(PennaloApiV3& api, MoodleCookieCubit& moodleCookieCubit);

  // Emits MoodleDownloaderInitial, keeps both values and emits
  // MoodleDownloaderFileDownloadAsked (so the same file is asked again).
  void downloadAsk(std::string url, std::string suggestedFilename);
  // downloadRequested with the values kept by downloadAsk.
  async::Task<void> downloadAsked();
  // Without a session value: nothing at all. Otherwise emits
  // MoodleDownloaderFileDownloadingStart, a
  // MoodleDownloaderFileDownloadProgress for every report that knows the
  // total, then MoodleDownloaderFinished with the saved file or
  // MoodleDownloaderError with the mapped error.
  async::Task<void> downloadRequested(std::string url, std::string suggestedFilename);

  const std::string& cookie() const { return cookie_; }
  const std::string& url() const { return url_; }
  const std::string& suggestedFilename() const { return suggestedFilename_; }

  // Cancels the subscription to the cookie holder, then closes the holder.
  void close() override;

 private:
  MoodleCookieCubit& moodleCookieCubit;
  async::Subscription _cookieStream;
  MoodleApi _api;
  std::string cookie_;
  std::string url_;
  std::string suggestedFilename_;
};

}  // namespace pennalo
