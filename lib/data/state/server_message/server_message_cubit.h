// ServerMessageCubit: the message the server attached to an account's data.
// It installs itself as the Storage's onMessageChanged callback (replacing
// an earlier one); each changed, non-null message emits ServerMessageInitial
// and then ServerMessage with the text. The message stays until the next
// change. The dashboard's ServerMessageListenerWidget shows it.
//
// Lives as long as the root object; the storage must outlive it. Closing
// removes the callback again.
#pragma once

#include <memory>
#include <string>

#include "async/cubit.h"
#include "data/state/server_message/server_message_state.h"

namespace pennalo {

class Storage;

class ServerMessageCubit : public async::Cubit<ServerMessageState> {
 public:
  explicit ServerMessageCubit(Storage& storage);

  void close() override;

 private:
  void onMessageChanged(const std::string& message);

  Storage& storage_;
  // Tells the installed callback whether this holder still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pennalo
