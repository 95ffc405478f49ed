#pragma once
// Finding in the history list: which records hold a typed text in their number, their remark
// (as the list shows it), their courier (by name, or by the pinyin initials of the name, so
// that "sf" finds 顺丰 and "zt" 中通) or their stored trace.
//
// The list is loaded far less often than the user types, so the index does the preparing once
// per load: every record's texts lower-cased (ASCII letters only, never a trail byte), the
// courier's initials worked out once per courier, and all of it laid end to end in one buffer.
// A keystroke is then one byte search through that buffer, with a hit counted only where a
// character starts (a trail byte that happens to equal the typed letter is no match), and a
// jump to the next record after the first hit in a record.
//
// The buffer holds, per record, each text after a zero byte:
//     \0 number \0 remark label \0 company \0 initials \0 descriptions
// No typed text holds a zero byte (it ends at its first one), so no hit spans two texts.

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::history {
struct ListResult;
}  // namespace tamsel::history

namespace tamsel::find {

// One record as the find sees it, GBK texts as stored.
struct FindRecord {
    std::string_view number;
    std::string_view remark;  // the empty remark shows, and is found, as 双击备注
    std::string_view company;
    std::string_view descriptions;  // the trace's description lines, CR LF after each
};

class HistoryFindIndex {
  public:
    HistoryFindIndex() = default;

    // The records of a list load read with ListRead::EntriesAndTexts, in list order.
    static HistoryFindIndex Of(const history::ListResult& list);

    // Adds the next record.
    void Add(const FindRecord& record);
    std::size_t Size() const { return starts_.size(); }

    // One flag per record, in record order: whether the record holds `typed`, ignoring the case
    // of ASCII letters. Blanks (ASCII and full-width) around the typed text do not count, and
    // a text of blanks alone, like the empty one, is found in every record.
    std::vector<bool> Matches(std::string_view typed) const;

  private:
    void Append(std::string_view field);

    text::Text bytes_;
    std::vector<std::size_t> starts_;                        // where each record begins in bytes_
    std::unordered_map<text::Text, text::Text> initialsOf_;  // per courier, lower-cased
};

}  // namespace tamsel::find
