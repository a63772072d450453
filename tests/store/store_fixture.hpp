// A fresh store in its own temporary folder for each test, and small helpers
// that turn a failed store result into a test failure carrying its text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/store.hpp"

namespace tidemark::testing {

// The UTC offset the tests read their days at: their days are UTC days.
inline constexpr int64_t kUtc = 0;

// Unwraps a result; a failure becomes an exception gtest reports with its text.
template <typename T>
T ok(DbResult<T> result) {
    if (!result) throw std::runtime_error("store error: " + result.error());
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tidemark-store-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class StoreTest : public ::testing::Test {
  protected:
    std::string db_path() const { return (dir_.path() / "tidemark.db").string(); }
    Store& store() {
        if (!store_) store_.emplace(ok(open_store(db_path())));
        return *store_;
    }
    void close() { store_.reset(); }

    // The integer in the first column of the first row of `sql`.
    int64_t scalar(const std::string& sql) {
        return ok(
            store().db().select_one(sql, [](const Statement& row) { return row.integer(0); }));
    }
    void exec(const std::string& sql) { ok(store().db().exec(sql)); }

  private:
    TempDir dir_;
    std::optional<Store> store_;
};

}  // namespace tidemark::testing
