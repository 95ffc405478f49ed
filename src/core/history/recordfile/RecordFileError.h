#pragma once
// Results of the record-file engine: every operation says why it failed, so tests and the
// history tool can tell a foreign file from a newer version, damage, a lock time-out or an
// I/O error. The history store turns them into "nothing happens" at its edge.

#include <filesystem>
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
    Exists,              // a file that must not be replaced is there already
    Io,                  // the system refused a read, write or size change
};

const char* ErrorName(Error error);

// What could not be done to a file, so that a message can tell the user which file could not be
// created, written or removed.
enum class FileStep {
    None,
    Create,
    Open,
    Read,
    Write,  // also a cut, a sync, a rename into place
    Remove,
    Lock,  // another party held the file's lock longer than the wait time
};

struct Status {
    Error error = Error::None;
    std::string detail;  // what exactly, for people: "block 7: next block 900 beyond total 12"
    // The file the failure happened on, and what was being done to it; empty and None when
    // the failure concerns no one file (damage found in the bytes, a field that is missing).
    std::filesystem::path file = {};
    FileStep step = FileStep::None;

    bool ok() const { return error == Error::None; }
    static Status Ok() { return {}; }
};

inline Status Fail(Error error, std::string detail = {}) {
    return {error, std::move(detail), {}, FileStep::None};
}

// A failure of `step` on `file`.
inline Status FailOn(Error error, std::string detail, std::filesystem::path file, FileStep step) {
    return {error, std::move(detail), std::move(file), step};
}

// Names `file` and `step` in a failure that names no file yet; a success stays one.
inline Status OnFile(Status status, const std::filesystem::path& file, FileStep step) {
    if (!status.ok() && status.file.empty()) {
        status.file = file;
        status.step = step;
    }
    return status;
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
