#pragma once
// The paths that deletes, moves, downloads and rewrites are working on, made by the wiring (the core, a
// console command) and handed to whatever claims, moves or saves. Two cores in one process keep their
// own. Every hold shares its table, so a hold given back after the owner went (a deletion finishing
// while the program ends) still finds it.

#include <cstddef>
#include <memory>
#include <utility>

#include "engine/paths/path_hold.hpp"

namespace kzo::engine {

namespace detail {
struct ClaimTable;
std::shared_ptr<ClaimTable> make_claim_table();
}  // namespace detail

struct PathTables {
    // Paths a delete or a move is working on (busy.hpp).
    std::shared_ptr<CountedPaths> busy = std::make_shared<CountedPaths>();
    // Target names held by running downloads, deletes and moves: one holder each (claims.hpp).
    std::shared_ptr<detail::ClaimTable> claims = detail::make_claim_table();
    // Paths downloads and rewrites are writing, with a hold count each (saving.hpp).
    std::shared_ptr<CountedPaths> saving = std::make_shared<CountedPaths>();
};

// The tables a record that outlives its caller holds (a check's input, a window's question): shared, and
// never made by default, so a record built without its owner's tables does not compile. Not null.
class SharedPathTables {
  public:
    SharedPathTables(std::shared_ptr<const PathTables> tables) : tables_(std::move(tables)) {}
    SharedPathTables(std::shared_ptr<PathTables> tables) : tables_(std::move(tables)) {}
    SharedPathTables(std::nullptr_t) = delete;

    const PathTables& operator*() const { return *tables_; }
    const PathTables* operator->() const { return tables_.get(); }
    const std::shared_ptr<const PathTables>& shared() const { return tables_; }
    bool operator==(const SharedPathTables&) const = default;

  private:
    std::shared_ptr<const PathTables> tables_;
};

}  // namespace kzo::engine
