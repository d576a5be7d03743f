// The states of MoodleCookieCubit; they compare by identity.
#pragma once

#include <string>
#include <utility>

#include "async/state.h"
#include "data/errors/pennalo_error.h"

namespace pennalo {

class MoodleCookieState : public async::State {};

// Nothing fetched yet.
class MoodleCookieInitial : public MoodleCookieState {};

// Fetching the session.
class MoodleCookieDownloading : public MoodleCookieState {};

// The session value, already placed in the browser's cookie store.
class MoodleCookieDownloaded : public MoodleCookieState {
 public:
  explicit MoodleCookieDownloaded(std::string cookie) : cookie(std::move(cookie)) {}
  const std::string cookie;
};

class MoodleCookieDownloadError : public MoodleCookieState {
 public:
  explicit MoodleCookieDownloadError(PennaloErrorPtr error) : error(std::move(error)) {}
  const PennaloErrorPtr error;
};

}  // namespace pennalo
