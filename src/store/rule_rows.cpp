#include "store/rule_rows.hpp"

namespace tidemark {

DbResult<std::vector<RuleRow>> rule_rows(Store& store) {
    return store.db().select_rows(
        "SELECT id,kind,pattern,client_id,hits,spec FROM rule ORDER BY id",
        [](const Statement& row) {
            FirstError take;
            RuleRow r;
            r.id = take(row.integer(0));
            r.kind = take(row.text(1));
            r.pattern = take(row.text(2));
            r.client_id = take(row.integer(3));
            r.hits = take(row.integer(4));
            r.spec = take(row.opt_text(5));
            return take.result(std::move(r));
        });
}

DbResult<void> insert_learnt_rule(Store& store, std::string_view kind, std::string_view pattern,
                                  int64_t client_id) {
    return store.db().execute("INSERT INTO rule (kind,pattern,client_id,hits) VALUES (?1,?2,?3,1)",
                              kind, pattern, client_id);
}

DbResult<void> add_rule_hit(Store& store, int64_t rule_id, int64_t client_id) {
    return store.db().execute("UPDATE rule SET client_id=?2, hits=hits+1 WHERE id=?1", rule_id,
                              client_id);
}

DbResult<int64_t> insert_rule_row(Store& store, std::string_view kind, std::string_view pattern,
                                  int64_t client_id, std::string_view spec) {
    auto inserted = store.db().execute(
        "INSERT INTO rule (kind,pattern,client_id,hits,spec) VALUES (?1,?2,?3,0,?4)", kind, pattern,
        client_id, spec);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    return store.db().last_insert_rowid();
}

DbResult<void> update_rule_row(Store& store, int64_t rule_id, std::string_view kind,
                               std::string_view pattern, int64_t client_id, std::string_view spec) {
    return store.db().execute(
        "UPDATE rule SET kind=?2, pattern=?3, client_id=?4, spec=?5 WHERE id=?1", rule_id, kind,
        pattern, client_id, spec);
}

DbResult<void> update_rule_client(Store& store, int64_t rule_id, int64_t client_id) {
    return store.db().execute("UPDATE rule SET client_id=?2 WHERE id=?1", rule_id, client_id);
}

DbResult<void> delete_rule_row(Store& store, int64_t rule_id) {
    return store.db().execute("DELETE FROM rule WHERE id=?1", rule_id);
}

}  // namespace tidemark
