/*
 * Holds the first sign-in form and turns every edit into LoginState emissions for the screen. Each
 * setter stores its field, emits the matching form state and, for texts and acceptances,
 * recomputes whether the form may be sent. submit() passes the texts and unsaved_ to
 * registerAndStoreAccount and takes back a new unsaved_. unsaved_ is an account that was
 * registered but could not be stored, so a later submit of the same user name can reuse it.
 */
#include "data/state/login/login_cubit.h"

#include <memory>

#include "data/state/login/account_registration.h"
#include "utils/secret_text.h"

namespace pennalo {

LoginCubit::LoginCubit(PennaloApiV3& api, Storage& storage)
    : Cubit(std::make_shared<LoginInitial>()), storage_(storage), userApi_(api) {}

// Counts UTF-16 units by skipping UTF-8 continuation bytes (10xxxxxx) and counting 2 for each
// four-byte lead byte. For example, "a", "é" (two bytes) and an emoji (four bytes) count as 1 + 1
// + 2 = 4.
int LoginCubit::utf16Length(const std::string& text) {
  int length = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // A four-byte sequence is a character outside the BMP: a surrogate pair.
    length += (c >= 0xF0) ? 2 : 1;
  }
  return length;
}

void LoginCubit::changeUsername(std::string text) {
  username_ = std::move(text);
  emit(std::make_shared<LoginCredentialsChanged>(username_, password_));
  // Typing counts as focus on the typed field; usernameFocused_ and passwordFocused_ are left as
  // they were.
  emit(std::make_shared<LoginFocusChanged>(true, false, utf16Length(username_),
                                           utf16Length(password_)));
  checkIfItCanBeSubmitted();
}

void LoginCubit::changePassword(std::string text) {
  // Overwrites the old password before the new text replaces it, so the old characters are not
  // left in the released buffer.
  wipeSecret(password_);
  password_ = std::move(text);
  emit(std::make_shared<LoginCredentialsChanged>(username_, password_));
  emit(std::make_shared<LoginFocusChanged>(false, true, utf16Length(username_),
                                           utf16Length(password_)));
  checkIfItCanBeSubmitted();
}

void LoginCubit::usernameFocus(bool hasFocus) {
  usernameFocused_ = hasFocus;
  emit(std::make_shared<LoginFocusChanged>(hasFocus, passwordFocused_, utf16Length(username_),
                                           utf16Length(password_)));
}

void LoginCubit::passwordFocus(bool hasFocus) {
  passwordFocused_ = hasFocus;
  emit(std::make_shared<LoginFocusChanged>(usernameFocused_, hasFocus, utf16Length(username_),
                                           utf16Length(password_)));
}

void LoginCubit::acceptDatenschutz(bool value) {
  privacyAccepted_ = value;
  emit(std::make_shared<LoginAcceptStatusChanged>(privacyAccepted_, termsAccepted_));
  checkIfItCanBeSubmitted();
}

void LoginCubit::acceptNutzungs(bool value) {
  termsAccepted_ = value;
  emit(std::make_shared<LoginAcceptStatusChanged>(privacyAccepted_, termsAccepted_));
  checkIfItCanBeSubmitted();
}

void LoginCubit::checkIfItCanBeSubmitted() {
  emit(std::make_shared<LoginSubmittableChanged>(!username_.empty() && !password_.empty() &&
                                                 privacyAccepted_ && termsAccepted_));
}

bool LoginCubit::canSubmit() const {
  // True only when an account registered earlier but not stored has exactly this user name. If
  // "anna" was registered but storing failed, an empty password still allows submit for "anna",
  // but not for "anne".
  bool registered = unsaved_ && unsaved_->username == username_;
  return !username_.empty() && (!password_.empty() || registered) && privacyAccepted_ &&
         termsAccepted_;
}

void LoginCubit::forgetPassword() { wipeSecret(password_); }

async::Task<void> LoginCubit::submit() {
  emit(std::make_shared<LoginSubmitting>());
  auto registration =
      co_await registerAndStoreAccount(userApi_, storage_, username_, password_, unsaved_);
  // The password is wiped whatever the outcome, before the result is looked at.
  forgetPassword();
  // Replaced by whatever the registration reports as still unstored, so a later try never reuses
  // an older account.
  unsaved_ = std::move(registration.unsaved);
  // No account means failure; the registration's error says why.
  if (!registration.account) {
    emit(std::make_shared<LoginFailed>(registration.error));
    co_return;
  }
  emit(std::make_shared<LoginSuccess>(registration.account->username,
                                      registration.account->untisRequired));
}

}  // namespace pennalo
