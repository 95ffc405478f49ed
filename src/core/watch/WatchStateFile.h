#pragma once
// The schedule of the automatic refresh between runs: $XDG_STATE_HOME/tamsel/watch.ini
// (~/.local/state/tamsel/watch.ini when XDG_STATE_HOME is unset, empty or not absolute).
//
// It holds timing only. Losing it, or a damaged copy, costs at most a few early or late
// requests: whether a refresh brought a change is decided from the stored trace alone, so no
// change is ever told twice because of this file.
//
// FORMAT. Text lines ending in LF; fields separated by one space. Times are whole seconds
// since 1970-01-01 00:00 UTC, so the file means the same in every time zone. Texts (company
// and number, GBK) are written as hex digits of their bytes, "-" for the empty text, so that
// no byte of theirs can break a line.
//
//   tamsel-watch 1                      the first line: what the file is, and its version
//   request <time>                      an automatic request of about the last hour
//   parcel <company> <number> <mark> <changed> <last try> <failures> <due> <offset>
//       <mark>      16 hex digits, the fingerprint of the newest line last seen
//       <last try>  a time, or "-" for none
//       <failures>  failed refreshes in a row, 0 to 64
//       <offset>    seconds after the morning hour where a night-time due lands
//   end                                 the last line: a file without it was cut short
//
// Lines beginning with "#" are comments. The file is written whole and atomically (a
// temporary file, then a rename), by the one program that owns it. A line that cannot be read
// is skipped (that parcel starts afresh); a first line of another kind or version makes the
// whole file unread, and the next write replaces it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/AtomicFile.h"
#include "core/watch/WatchPlanner.h"

namespace tamsel::watch {

inline constexpr std::string_view kStateFileHeader = "tamsel-watch 1";
// Far more than a history of thousands of parcels needs; a larger file is not read.
inline constexpr std::uint64_t kMaxStateFileBytes = 16 * 1024 * 1024;

// The file's path from the values of XDG_STATE_HOME and HOME (either may be null); empty when
// neither gives an absolute folder.
std::filesystem::path WatchStatePath(const char* xdgStateHome, const char* home);

enum class StateFileStatus {
    Ok,            // every line read
    Missing,       // no file: a first run, or it was deleted
    Unreadable,    // not a regular file, too large, or the read failed
    NotStateFile,  // the first line is not a state file's
    NewerVersion,  // a state file of a version this program does not know
    Damaged,       // read, but some lines were skipped or the end is missing
};

struct StateFileRead {
    WatchState state;  // what could be read; empty unless Ok or Damaged
    StateFileStatus status = StateFileStatus::Missing;
    std::size_t skippedLines = 0;
};

// The file's text for a state, and back.
std::string WatchStateText(const WatchState& state);
StateFileRead ParseWatchState(std::string_view text);

StateFileRead ReadWatchState(const std::filesystem::path& path);
// Makes the folder when it is missing (mode 0700, as the state folder should be) and puts
// the text in place atomically; on failure the old file is unchanged.
platform::FileReplaceResult WriteWatchState(const std::filesystem::path& path,
                                            const WatchState& state);

}  // namespace tamsel::watch
