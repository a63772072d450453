#include "online/live_flow.hpp"

#include "engine/services.hpp"
#include "online/live.hpp"
#include "online/url.hpp"

namespace tidemark {
namespace {

template <typename T>
using Result = std::expected<T, std::string>;

// What to tell the server about `activity`; nothing while tracking is off.
Result<std::optional<LiveTarget>> live_target(Engine& engine, const CurrentActivity& activity,
                                              std::string_view org_id) {
    using Kind = CurrentActivity::Kind;
    switch (activity.kind) {
        case Kind::Off:
            return std::nullopt;
        case Kind::Paused:
            return LiveTarget{std::string(kLivePaused), "", ""};
        case Kind::Away:
            return LiveTarget{std::string(kLiveIdle), "", ""};
        case Kind::OnClient:
            break;
    }
    auto clients = engine.client_rows();
    if (!clients) return std::unexpected(std::move(clients.error()));
    auto client = find_org_client(*clients, activity.client_id, org_id);
    if (!client) return LiveTarget{std::string(kLiveIdle), "", ""};
    return LiveTarget{std::string(kLiveWorking), *client->remote_id, client->name};
}

Result<LiveStored> live_stored(Engine& engine) {
    LiveStored stored;
    for (auto [key, text] :
         {std::pair{kLiveState, &stored.state}, std::pair{kLiveClientId, &stored.client_id}}) {
        auto value = engine.setting(key);
        if (!value) return std::unexpected(std::move(value.error()));
        *text = value->value_or("");
    }
    for (auto [key, number] :
         {std::pair{kLiveSince, &stored.since}, std::pair{kLiveSentAt, &stored.sent_at},
          std::pair{kLiveTryAt, &stored.try_at}}) {
        auto value = engine.setting(key);
        if (!value) return std::unexpected(std::move(value.error()));
        *number = setting_int_or_zero(*value);
    }
    return stored;
}

// Records a failed attempt and answers `sentence`, or the store's text.
Result<void> failed_attempt(Engine& engine, int64_t now, std::string sentence) {
    if (auto tried = engine.set_live_try_at(now); !tried) return tried;
    return std::unexpected(std::move(sentence));
}

}  // namespace

std::expected<void, std::string> publish_live(Engine& engine, ApiTransport& api, int64_t now,
                                              int64_t offset) {
    auto session = engine.session();
    if (!session) return std::unexpected(std::move(session.error()));
    if (!*session) return {};
    auto on = engine.live_share_on();
    if (!on) return std::unexpected(std::move(on.error()));
    if (!*on) return clear_live(engine, api);
    auto activity = engine.now_on(now, offset);
    if (!activity) return std::unexpected(std::move(activity.error()));
    auto target = live_target(engine, *activity, (*session)->org_id);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!*target) return {};
    auto stored = live_stored(engine);
    if (!stored) return std::unexpected(std::move(stored.error()));
    const std::optional<int64_t> since = live_send_since(*stored, **target, now);
    if (!since) return {};

    ApiRequest request;
    request.method = "PUT";
    request.path = app_path("/live");
    request.token = (*session)->token;
    request.body = live_update_body((*session)->org_id, **target, *since);
    const ApiReply reply = api.send(request);
    if (!reply) return failed_attempt(engine, now, reply.error());
    if (reply->status == 200 || reply->status == 204) {
        return engine.save_live_sent(LiveSent{.state = (*target)->state,
                                              .client_id = (*target)->client_id,
                                              .client_name = (*target)->client_name,
                                              .since = *since,
                                              .sent_at = now});
    }
    if (reply->status == 401) {
        if (auto out = engine.clear_session_token(); !out) return out;
        return std::unexpected("Please sign in again.");
    }
    return failed_attempt(engine, now,
                          server_error_text(reply->body, "Could not tell your business just now."));
}

std::expected<void, std::string> clear_live(Engine& engine, ApiTransport& api) {
    auto state = engine.live_state();
    if (!state) return std::unexpected(std::move(state.error()));
    if (*state) {
        auto session = engine.session();
        if (!session) return std::unexpected(std::move(session.error()));
        if (*session) {
            ApiRequest request;
            request.method = "DELETE";
            request.path = live_path((*session)->org_id);
            request.token = (*session)->token;
            // The keys go whatever the server said: a withdrawal that did not
            // arrive is not retried.
            (void)api.send(request);
        }
    }
    return engine.clear_live_keys();
}

void write_live_status(JsonWriter& w, const LiveStatus& status) {
    w.begin_object()
        .field("on", status.on)
        .field("state", status.state)
        .field("clientName", status.client_name)
        .field("since", status.since)
        .field("sentAt", status.sent_at)
        .end_object();
}

std::string live_status_json(const LiveStatus& status) {
    JsonWriter w;
    write_live_status(w, status);
    return w.take();
}

}  // namespace tidemark
