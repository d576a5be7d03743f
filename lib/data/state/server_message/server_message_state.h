// The states of ServerMessageCubit (compared by identity).
#pragma once

#include <string>

#include "async/state.h"

namespace pennalo {

class ServerMessageState : public async::State {};

// No message, or the reset before a new one.
class ServerMessageInitial : public ServerMessageState {};

// The last message the server sent with an account.
class ServerMessage : public ServerMessageState {
 public:
  explicit ServerMessage(std::string message) : message(std::move(message)) {}
  const std::string message;
};

}  // namespace pennalo
