/*
 * Forwards the Storage's message changes into this holder's states and detaches again on close().
 */
#include "data/state/server_message/server_message_cubit.h"

#include "data/storage/storage.h"

namespace pennalo {

ServerMessageCubit::ServerMessageCubit(Storage& storage)
    : Cubit(std::make_shared<ServerMessageInitial>()), storage_(storage) {
  // The callback shares the alive flag, so once close() clears it, no further message is emitted.
  storage_.onMessageChanged = [this, alive = alive_](const std::string& message) {
    if (*alive) onMessageChanged(message);
  };
}

void ServerMessageCubit::onMessageChanged(const std::string& message) {
  emit(std::make_shared<ServerMessageInitial>());
  emit(std::make_shared<ServerMessage>(message));
}

void ServerMessageCubit::close() {
  *alive_ = false;
  storage_.onMessageChanged = nullptr;
  Cubit::close();
}

}  // namespace pennalo
