// An Engine over a fresh store in its own temporary folder, with a fake token
// protection, and helpers to script what the store holds.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "engine/session.hpp"
#include "platform/fake/token_protection.hpp"
#include "store/store_fixture.hpp"

namespace tidemark::testing {

// 2026-03-02 10:00:00 UTC, a Monday.
inline constexpr int64_t kT0 = 1772445600;
// Its day start at offset 0.
inline constexpr int64_t kDay0 = 1772409600;

class EngineTest : public ::testing::Test {
  protected:
    Engine& engine() {
        if (!engine_) make_engine();
        return *engine_;
    }
    void make_engine(std::vector<std::string> excluded = {}) {
        engine_ = std::make_unique<Engine>(ok(open_store(db_path())), std::move(excluded),
                                           TrackingValues{5, 180, 20, 300}, protection_);
    }

    // A second connection to the same file, to arrange and inspect rows.
    Store& side() {
        if (!side_) side_.emplace(ok(open_store(db_path())));
        return *side_;
    }
    void consent(int64_t version = 4) { ok(side().record_consent(version, kT0 - 100)); }
    void sign_in() {
        ok(side().set_setting(kSessionToken, protect_secret(protection_, "tok").value()));
    }
    void set(std::string_view key, std::string_view value) { ok(side().set_setting(key, value)); }

    std::vector<ActivitySample> rows() { return ok(side().samples_between(INT64_MIN, INT64_MAX)); }

    // Makes every write of a stretch fail, as a full disk would, until healed.
    void break_writes() {
        ok(
            side().db().exec("CREATE TRIGGER no_insert BEFORE INSERT ON activity_sample "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));
    }
    void heal_writes() { ok(side().db().exec("DROP TRIGGER no_insert;")); }

    // Closes every connection and fills the first page of `table` with
    // garbage, as a failing disk would; the next connection opens the file.
    void damage_table(const std::string& table) {
        const int64_t root = ok(side().db().select_one(
            "SELECT rootpage FROM sqlite_master WHERE name=?1",
            [](const Statement& row) { return row.integer(0); }, table));
        engine_.reset();
        side_.reset();
        std::fstream file(db_path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((root - 1) * 4096);
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    FakeTokenProtection protection_;

  private:
    std::string db_path() const { return (dir_.path() / "tidemark.db").string(); }
    TempDir dir_;
    std::unique_ptr<Engine> engine_;
    std::optional<Store> side_;
};

}  // namespace tidemark::testing
