#include "commands/replies.hpp"
#include "store/search.hpp"

namespace tidemark {
namespace {

template <typename T>
void write_list(JsonWriter& w, const std::vector<T>& items) {
    w.begin_array();
    for (const auto& item : items) write_json(w, item);
    w.end_array();
}

}  // namespace

void write_json(JsonWriter& w, const Block& block) {
    w.begin_object()
        .field("start", block.start)
        .field("end", block.end)
        .field("notedSecs", block.noted_secs)
        .field("clientId", block.client_id)
        .field("projectId", block.project_id)
        .field("suggestedClientId", block.suggested_client_id)
        .field("suggestedRuleId", block.suggested_rule_id)
        .field("suggestedBecause", block.suggested_because)
        .field("confirmed", block.confirmed)
        .field("programs", block.programs)
        .field("titles", block.titles)
        .field("privateSecs", block.private_secs)
        .field("note", block.note)
        .field("activityType", block.activity_type)
        .end_object();
}

void write_json(JsonWriter& w, const ClientTotal& total) {
    w.begin_object().field("clientId", total.client_id).field("secs", total.secs).end_object();
}

void write_json(JsonWriter& w, const AwayPeriod& away) {
    w.begin_object().field("start", away.start).field("end", away.end).end_object();
}

void write_json(JsonWriter& w, const DayView& view) {
    w.begin_object()
        .field("dayStart", view.day_start)
        .field("notedSecs", view.noted_secs)
        .field("assignedSecs", view.assigned_secs)
        .field("unassignedSecs", view.unassigned_secs)
        .field("confirmedSecs", view.confirmed_secs)
        .key("blocks");
    write_list(w, view.blocks);
    w.key("totals");
    write_list(w, view.totals);
    w.key("away");
    write_list(w, view.away);
    w.end_object();
}

void write_json(JsonWriter& w, const AddTimeResult& added) {
    w.begin_object().key("view");
    write_json(w, added.view);
    w.field("addedSecs", added.added_secs).field("keptSecs", added.kept_secs).end_object();
}

void write_json(JsonWriter& w, const DaySummary& day) {
    w.begin_object()
        .field("dayStart", day.day_start)
        .field("notedSecs", day.noted_secs)
        .field("assignedSecs", day.assigned_secs)
        .field("unassignedSecs", day.unassigned_secs)
        .field("confirmedSecs", day.confirmed_secs)
        .end_object();
}

void write_json(JsonWriter& w, const WeekView& week) {
    w.begin_object().field("weekStart", week.week_start).key("days");
    write_list(w, week.days);
    w.field("notedSecs", week.noted_secs)
        .field("assignedSecs", week.assigned_secs)
        .field("unassignedSecs", week.unassigned_secs)
        .field("confirmedSecs", week.confirmed_secs)
        .key("totals");
    write_list(w, week.totals);
    w.end_object();
}

void write_json(JsonWriter& w, const BlockDetail& detail) {
    w.begin_object().key("programs").begin_array();
    for (const auto& program : detail.programs) {
        w.begin_array().value(program.first).value(program.second).end_array();
    }
    w.end_array().key("windows").begin_array();
    for (const auto& window : detail.windows) {
        w.begin_object()
            .field("program", window.program)
            .field("title", window.title)
            .field("secs", window.secs)
            .end_object();
    }
    w.end_array().key("places").begin_array();
    for (const auto& place : detail.places) {
        w.begin_object().field("place", place.place).field("secs", place.secs).end_object();
    }
    w.end_array().key("timeline").begin_array();
    for (const auto& entry : detail.timeline) {
        w.begin_object()
            .field("start", entry.start)
            .field("end", entry.end)
            .field("program", entry.program)
            .field("title", entry.title)
            .end_object();
    }
    w.end_array().end_object();
}

void write_json(JsonWriter& w, const RecycledBlock& block) {
    w.begin_object()
        .field("start", block.start)
        .field("end", block.end)
        .field("notedSecs", block.noted_secs)
        .field("programs", block.programs)
        .field("titles", block.titles)
        .field("deletedAt", block.deleted_at)
        .end_object();
}

void write_json(JsonWriter& w, const std::vector<RecycledBlock>& bin) { write_list(w, bin); }

void write_json(JsonWriter& w, const std::vector<SearchHit>& hits) {
    w.begin_array();
    for (const auto& hit : hits) write_search_hit(w, hit);
    w.end_array();
}

void write_json(JsonWriter& w, const PendingReturn& pending) {
    w.begin_object()
        .field("from", pending.from)
        .field("to", pending.to)
        .field("beforeClientId", pending.before_client_id)
        .end_object();
}

}  // namespace tidemark
