/*
 * Maps each engine Error to a short English phrase for people, for use in messages alongside a
 * Status's detail.
 */
#include "core/history/recordfile/RecordFileError.h"

namespace tamsel::history {

// The returned texts are string literals, so the pointer stays valid for the whole program. The
// switch has no default, so a new Error without a case here falls through to "unknown".
const char* ErrorName(Error error) {
    switch (error) {
        case Error::None:
            return "ok";
        case Error::NotFound:
            return "file not found";
        case Error::NotOurFile:
            return "not a record file";
        case Error::UnsupportedVersion:
            return "unsupported format version";
        case Error::VersionMismatch:
            return "block file version differs from table file";
        case Error::Damaged:
            return "damaged";
        case Error::AlreadyOpen:
            return "already open";
        case Error::NotOpen:
            return "not open";
        case Error::NoCurrentRecord:
            return "no current record";
        case Error::NoSuchField:
            return "no such field";
        case Error::ReadOnly:
            return "read-only";
        case Error::LockTimeout:
            return "lock time-out";
        case Error::LockedForReading:
            return "locked for reading";
        case Error::Exists:
            return "file exists";
        case Error::Io:
            return "I/O error";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to Error.
    return "unknown";
}

}  // namespace tamsel::history
