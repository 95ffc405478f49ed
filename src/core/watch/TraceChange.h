#pragma once
// What a refreshed trace means, decided from the stored trace and the fetched one alone: no
// other state takes part, so a lost or damaged schedule file can never make the same change
// be told twice.
//
// A CHANGE is a fetched trace whose newest line differs (in time or text) from the stored
// newest line. The parcel JUST BECAME SIGNED when the stored trace was not signed for and the
// fetched one is, by the history list's own rule (history::IsSigned).
//
// The order that makes "one notification per change" hold: store the fetched trace first, and
// show the notice only once the store reports it written. A write that failed leaves the old
// trace, so the next refresh finds the same change again and tells it then, once.

#include <optional>
#include <string_view>

#include "core/history/store/HistoryStore.h"
#include "core/text/GbkText.h"
#include "core/tracking/QueryReply.h"
#include "core/watch/ParcelRecord.h"

namespace tamsel::watch {

// "已签收", the first line of a notice for a parcel that has just been signed for.
inline constexpr std::string_view kJustSignedText = "\xD2\xD1\xC7\xA9\xCA\xD5";

enum class TraceVerdict {
    Same,       // the fetched trace is the stored one byte for byte: nothing to write or tell
    Rewritten,  // the newest line is the same, other lines differ: write it, tell nobody
    Stale,      // no lines, or a newest line dated before the stored one (an old answer):
                // neither written nor told, so it cannot hide the newer trace
    Changed,    // a new newest line: write it, then tell it once written
};

struct TraceComparison {
    TraceVerdict verdict = TraceVerdict::Same;
    bool justSigned = false;                  // only with Changed
    std::optional<history::TraceRow> newest;  // the fetched newest line
};

// Both traces as stored: times and descriptions, each line followed by CR LF.
TraceComparison CompareTraces(std::string_view storedTimes, std::string_view storedDescriptions,
                              std::string_view fetchedTimes, std::string_view fetchedDescriptions);

// A desktop notification, as plain GBK texts (the gui converts them, and escapes them for a
// notification server that reads markup).
struct ChangeNotice {
    ParcelKey parcel;  // the parcel whose entry the click shows
    // "<courier> <number>", followed by " <remark>" when the remark is not the default one
    // (empty or "双击备注").
    Text summary;
    // The newest line: "<time> <text>"; on a line of its own before it, "已签收" when the
    // parcel has just been signed for.
    Text body;
    bool justSigned = false;
};
ChangeNotice ChangeNoticeOf(const ParcelRecord& stored, const TraceComparison& comparison);

// How a refresh went, for the schedule.
enum class RefreshOutcome {
    Unchanged,  // an answer with no new newest line
    Changed,    // a new newest line
    Failed,     // no trace came (no connection, a time-out, an error reply, no lines)
};

// Everything a refresh of one record does with the query's answer.
struct RefreshDecision {
    RefreshOutcome outcome = RefreshOutcome::Failed;
    TraceVerdict verdict = TraceVerdict::Stale;
    // Whether to store `payload` (the record's own number and company, the fetched trace)
    // into the record, as the query by hand stores a trace.
    bool write = false;
    tracking::HistoryPayload payload;
    // To show once the write has succeeded; only for a change.
    std::optional<ChangeNotice> notice;
    Text failure;  // for Failed: what the user would have been told, for a status line
};
RefreshDecision DecideRefresh(const ParcelRecord& stored, const tracking::QueryReply& reply);

}  // namespace tamsel::watch
