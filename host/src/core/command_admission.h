#pragma once

#include <span>
#include <string_view>

#include "core/command.h"
#include "core/desktop_notification.h"
#include "core/permissions.h"

namespace velumo {

// Decides every `invoke` from the page:
//  - "plugin:<plugin>|<command>" needs a grant for the calling window; without one (the product
//    has none) it is rejected with "Command <name> not allowed by ACL";
//  - "show_notification" is the host's own: its arguments are checked and the notification goes
//    to `notify` (see answer_notification_request); no command handler can take the name;
//  - any other name goes to the application's command handler, which declares no permissions
//    of its own; a name it does not handle is rejected with "Command <name> not found".
InvokeReply admit_command(const ResolvedGrants& grants, std::span<const Plugin> plugins,
                          const CommandHandler& handler, std::string_view window,
                          std::string_view command, const nlohmann::json& args,
                          const NotificationSink& notify = {});

}  // namespace velumo
