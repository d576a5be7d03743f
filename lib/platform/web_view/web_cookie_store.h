// The embedded browser's cookie store, as the holders see it. Both
// operations are asynchronous and resume from the loop; they never fail
// (a browser that cannot take a cookie simply loses it).
//
// The app's store is platform::WebEngine (web_engine.h): it keeps what is
// asked while the browser engine is not loaded yet and hands it to the
// engine when the course inspector first opens it.
#pragma once

#include <string>

#include "async/task.h"

namespace pennalo::platform {

class WebCookieStore {
 public:
  virtual ~WebCookieStore() = default;

  // Deletes every cookie of the browser.
  virtual async::Task<void> deleteAllCookies() = 0;

  // Sets the cookie `name`=`value` for `url` (an absolute address) with
  // `path`; no domain, expiry, secure, HTTP-only or same-site attribute, so
  // it is a session cookie for that host.
  virtual async::Task<void> setCookie(std::string name, std::string value, std::string url,
                                      std::string path) = 0;
};

}  // namespace pennalo::platform
