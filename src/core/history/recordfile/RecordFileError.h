#pragma once
// Results of the record-file engine: every operation says why it failed, so tests and the
// history tool can tell a foreign file from a newer version, damage, a lock time-out or an
// I/O error. The history store turns them into "nothing happens" at its edge.

#include <string>
#include <utility>

namespace tamsel::history {

enum class Error {
    None,
    NotFound,            // a file of the store does not exist
    NotOurFile,          // wrong magic, or too short to hold a header
    UnsupportedVersion,  // a table file of a newer format version
    VersionMismatch,     // the block file's version differs from the table file's
    Damaged,             // a header, descriptor, record or chain value out of range
    AlreadyOpen,         // a store for that file is open in this engine
    NotOpen,             // no (such) store is open
    NoCurrentRecord,     // the current position has no record
    NoSuchField,         // the table has no field of that name or number
    ReadOnly,            // a write to a store opened read-only, or a repair it would need
    LockTimeout,         // another party held a lock longer than the wait time
    LockedForReading,    // a change asked for while the caller holds the shared store lock
    Io,                  // the system refused a read, write or size change
};

const char* ErrorName(Error error);

struct Status {
    Error error = Error::None;
    std::string detail;  // what exactly, for people: "block 7: next block 900 beyond total 12"

    bool ok() const { return error == Error::None; }
    static Status Ok() { return {}; }
};

inline Status Fail(Error error, std::string detail = {}) {
    return {error, std::move(detail)};
}

template <typename T>
struct Result {
    Status status;
    T value{};

    Result() = default;
    Result(T v) : value(std::move(v)) {}        // NOLINT: a value is a success
    Result(Status s) : status(std::move(s)) {}  // NOLINT: a status is a failure

    bool ok() const { return status.ok(); }
};

}  // namespace tamsel::history
