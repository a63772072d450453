// The company sign-on commands: the look-up, the browser sign-in and the
// cancel that ends any browser sign-in waiting at that moment.
#include "commands/replies.hpp"
#include "commands/sso_bodies.hpp"
#include "online/engine_sign_in.hpp"
#include "online/sign_in.hpp"
#include "online/sso.hpp"

namespace tidemark::commands {

std::string sso_discover(const Call& call) {
    ApiTransport& api = call.api();
    return sso_info_json(tidemark::sso_discover(api, call.text("email")));
}

std::string sso_sign_in(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    std::atomic<bool>& cancel = call.sso_cancel();
    const std::string email = call.text("email");
    // A cancel given before this sign-in began must not stop it.
    cancel.store(false);
    EngineSignIn online(engine);
    return session_info_json(take(sso_sign_in_task(online, api, email, call.browser(), cancel)));
}

std::string sso_cancel(const Call& call) {
    call.sso_cancel().store(true);
    return kNullReply;
}

}  // namespace tidemark::commands
