// Each command is a thin layer over the online flows and the Engine: it
// takes its shared state, reads its arguments, makes its calls in order and
// answers the last one's record. The client refresh and the withdrawal of
// the live status are made for their side effects only; their outcome is
// dropped wherever they appear.
#include "base/json.hpp"
#include "base/version.hpp"
#include "commands/account_bodies.hpp"
#include "commands/replies.hpp"
#include "engine/engine.hpp"
#include "online/business_clients.hpp"
#include "online/day_sync.hpp"
#include "online/engine_sign_in.hpp"
#include "online/live_flow.hpp"
#include "online/send_preview.hpp"
#include "online/sign_in.hpp"
#include "platform/token_protection.hpp"
#include "store/clients.hpp"

namespace tidemark::commands {
namespace {

// The program's version as the application's configuration gives it; sent
// with feedback notes.

std::string client_json(const Client& client) {
    JsonWriter w;
    write_client(w, client);
    return w.take();
}

std::string live_json(Engine& engine) {
    const bool on = take(engine.live_share_on());
    return live_status_json(take(engine.live_status(on)));
}

}  // namespace

std::string clients(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    EngineSignIn online(engine);
    (void)refresh_clients(online, api);
    JsonWriter w;
    w.begin_array();
    for (const Client& client : take(engine.clients())) write_client(w, client);
    w.end_array();
    return w.take();
}

// The refresh first, so that a clash the user has since mended is gone.
std::string clients_left_out(const Call& call) {
    Engine& engine = call.engine();
    EngineSignIn online(engine);
    (void)refresh_clients(online, call.api());
    JsonWriter w;
    w.begin_array();
    for (const std::string& name : take(engine.clients_left_out())) w.value(name);
    w.end_array();
    return w.take();
}

std::string add_client(const Call& call) {
    Engine& engine = call.engine();
    return client_json(take(engine.add_client(call.text("name"))));
}

std::string create_client(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    const std::string key = call.text("key");
    const std::string name = call.text("name");
    EngineSignIn online(engine);
    return client_json(take(create_server_client(online, api, key, name)));
}

std::string account_info(const Call& call) {
    auto info = take(call.engine().session_info());
    return info ? session_info_json(*info) : kNullReply;
}

std::string send_code(const Call& call) {
    ApiTransport& api = call.api();
    take(request_sign_in_code(api, call.text("email")));
    return kNullReply;
}

std::string verify_code(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    const std::string email = call.text("email");
    const std::string code = call.text("code");
    EngineSignIn online(engine);
    SessionInfo info = take(verify_sign_in_code(online, api, user_token_protection(), email, code));
    (void)refresh_clients(online, api);
    return session_info_json(info);
}

std::string choose_business(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    EngineSignIn online(engine);
    SessionInfo info = take(switch_business(online, call.text("orgId")));
    (void)refresh_clients(online, api);
    return session_info_json(info);
}

std::string sign_out(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    (void)clear_live(engine, api);
    take(engine.clear_session());
    return kNullReply;
}

std::string send_state(const Call& call) {
    Engine& engine = call.engine();
    const int64_t day_start = call.integer("dayStart");
    const Today today = call.today();
    const SendStatus status = take(day_send_status(engine, day_start, today.offset));
    return send_state_json(status, day_send_preview(engine, day_start, today.offset));
}

std::string send_day(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    const int64_t day_start = call.integer("dayStart");
    const bool force = call.on_off("force");
    const Today today = call.today();
    return send_status_json(
        take(send_day_to_server(engine, api, day_start, today.offset, today.now, force)));
}

std::string send_feedback(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    const std::string key = call.text("key");
    const std::string note = call.text("note");
    EngineSignIn online(engine);
    take(post_feedback(online, api, key, note, program_version()));
    return kNullReply;
}

std::string live_shared(const Call& call) { return live_json(call.engine()); }

std::string set_live_sharing(const Call& call) {
    Engine& engine = call.engine();
    ApiTransport& api = call.api();
    const bool on = call.on_off("on");
    take(engine.set_live_share(on));
    if (!on) (void)clear_live(engine, api);
    return live_json(engine);
}

}  // namespace tidemark::commands
