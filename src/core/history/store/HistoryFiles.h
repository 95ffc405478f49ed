#pragma once
// Writing the history files from their empty images, resetting them, and copies of them.

#include <filesystem>
#include <string_view>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileError.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history {

// Creates `target` holding `bytes` unless it exists; an existing file is never touched.
Status CreateIfMissing(const std::filesystem::path& target, std::string_view bytes);

// Puts a whole copy of `from` at `to` (through a file beside it, which is synced with
// Durability::Full and then renamed over `to`); fails and leaves `to` as it was when `from`
// cannot be read whole. The directory is not synced: the caller does that once for all its
// copies. Every write, sync and rename goes through `faults`.
Status CopyWhole(const File& from, const std::filesystem::path& to, Durability durability,
                 FileFaults* faults);

// CopyWhole from the file at `from`, then the directory synced: a durable copy.
Status CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces the contents of the pair at `where` by `table` and `blocks`, as one atomic change
// through the journal (RecordFileJournal.h): after a crash at any moment the next open finds
// either the whole old pair or the new one. Before it, under the exclusive store lock (which
// rolls back a change a crash left unfinished), whole copies of the committed pair are put
// at <file>.bak and made durable, replacing older ones; a file that did not exist is made
// from its bytes and not copied. With Durability::Full the change is durable when this
// returns.
Status ReplacePairKeepingBackups(const StoreLocation& where, std::string_view table,
                                 std::string_view blocks);

}  // namespace tamsel::history
