/*
 * Drives the download dialog's states. The constructor keeps the latest cookie from the cookie
 * holder. downloadAsk stores the file and asks about it. downloadAsked or downloadRequested then
 * fetch it through the client and report progress and the result.
 */
#include "data/state/moodle_downloader/moodle_downloader_cubit.h"

#include <cstdio>
#include <memory>

#include "data/state/moodle_cookie/moodle_cookie_cubit.h"

namespace pennalo {

std::string downloadProgressText(double progress) {
  char text[32];
  // For 0.4567 the text is "45.7"; snprintf truncates rather than overflowing the 32-byte buffer.
  std::snprintf(text, sizeof text, "%.1f", progress * 100);
  return std::string(text) + "% Abgeschlossen";
}

MoodleDownloaderCubit::MoodleDownloaderCubit(PennaloApiV3& api,
                                             MoodleCookieCubit& moodleCookieCubit)
    : Cubit(std::make_shared<MoodleDownloaderInitial>()),
      moodleCookieCubit(moodleCookieCubit),
      _api(api) {
  _cookieStream = moodleCookieCubit.listen([this](const MoodleCookieCubit::StatePtr& state) {
    // Only MoodleCookieDownloaded replaces the cookie; other states keep the last one, and it
    // stays empty until the first.
    if (state->is<MoodleCookieDownloaded>()) cookie_ = state->as<MoodleCookieDownloaded>().cookie;
  });
}

void MoodleDownloaderCubit::downloadAsk(std::string url, std::string suggestedFilename) {
  // Asked states with the same name compare equal, so the Initial in between keeps a repeated ask
  // from matching the current state.
  emit(std::make_shared<MoodleDownloaderInitial>());
  url_ = std::move(url);
  suggestedFilename_ = std::move(suggestedFilename);
  emit(std::make_shared<MoodleDownloaderFileDownloadAsked>(suggestedFilename_));
}

async::Task<void> MoodleDownloaderCubit::downloadAsked() {
  // Passes copies of the kept values, so a later downloadAsk does not change a download already
  // running.
  return downloadRequested(url_, suggestedFilename_);
}

async::Task<void> MoodleDownloaderCubit::downloadRequested(std::string url, std::string name) {
  if (cookie_.empty()) co_return;
  emit(std::make_shared<MoodleDownloaderFileDownloadingStart>(name));
  // The transfer reports until this holder closes (it may go on after).
  http::Progress onProgress =
      lifetime().guard([this, name](std::int64_t received, std::int64_t total) {
        if (total <= 0) return;  // no length given: the mascot stays as it is
        emit(std::make_shared<MoodleDownloaderFileDownloadProgress>(
            name, static_cast<double>(received) / static_cast<double>(total)));
      });
  PennaloResult<std::filesystem::path> result =
      co_await _api.downloadFile(name, std::move(url), cookie_, std::move(onProgress));
  if (result.success()) {
    emit(std::make_shared<MoodleDownloaderFinished>(result.result()));
  } else {
    emit(std::make_shared<MoodleDownloaderError>(result.error()));
  }
}

void MoodleDownloaderCubit::close() {
  _cookieStream.cancel();
  Cubit::close();
}

}  // namespace pennalo
