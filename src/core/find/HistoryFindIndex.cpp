/*
 * Lays each record's searchable texts end to end in one lower-cased buffer, then answers a typed
 * text with one flag per record. Of estimates the buffer's size, reserves it, and feeds every
 * record to Add. Add writes the record's start into starts_ and each field after a zero byte,
 * taking courier initials from the initialsOf_ cache that persists across calls. Matches repeats
 * FindBytes over the buffer and maps each hit to its record through starts_, which must stay
 * ascending.
 */
#include "core/find/HistoryFindIndex.h"

#include <algorithm>

#include "core/find/ByteSearch.h"

#include "core/history/store/HistoryStore.h"
#include "core/tracking/Catalogue.h"

namespace tamsel::find {

HistoryFindIndex HistoryFindIndex::Of(const history::ListResult& list) {
    HistoryFindIndex index;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < list.numbers.size(); ++i) {
        // The 5 counts the zero byte put before each of the record's five texts; the sum only
        // sizes the reserve, so a wrong estimate costs a reallocation, not a wrong result.
        bytes += list.numbers[i].size() + 5;
        if (i < list.texts.size()) {
            const history::RecordTexts& t = list.texts[i];
            // An empty remark is stored as kDefaultRemark, hence the larger of the two; company is
            // counted twice to cover its initials as well.
            bytes += std::max(t.remark.size(), history::kDefaultRemark.size()) +
                     t.company.size() * 2 + t.descriptions.size();
        }
    }
    index.bytes_.reserve(bytes);
    index.starts_.reserve(list.numbers.size());
    for (std::size_t i = 0; i < list.numbers.size(); ++i) {
        // A list read without its texts is found by its numbers alone.
        const history::RecordTexts none;
        const history::RecordTexts& t = i < list.texts.size() ? list.texts[i] : none;
        index.Add({list.numbers[i], t.remark, t.company, t.descriptions});
    }
    return index;
}

void HistoryFindIndex::Append(std::string_view field) {
    bytes_ += '\0';
    bytes_ += text::ToLowerAscii(text::TextOf(field));
}

void HistoryFindIndex::Add(const FindRecord& record) {
    // Taken before the record's first zero byte, so each start points at a separator and the
    // starts grow with every Add.
    starts_.push_back(bytes_.size());
    Append(record.number);
    Append(record.remark.empty() ? history::kDefaultRemark : record.remark);
    Append(record.company);
    // Couriers repeat from record to record: their initials are worked out once each.
    auto known = initialsOf_.find(text::Text(record.company));
    if (known == initialsOf_.end()) {
        known = initialsOf_
                    .emplace(text::Text(record.company),
                             text::ToLowerAscii(tracking::PinyinInitialsOf(record.company)))
                    .first;
    }
    // The cached initials are already lower-cased, so they are appended directly rather than
    // through Append.
    bytes_ += '\0';
    bytes_ += known->second;
    Append(record.descriptions);
}

std::vector<bool> HistoryFindIndex::Matches(std::string_view typed) const {
    // The needle gets the same lower-casing as the buffer, so ignoring case reduces to plain byte
    // equality.
    const text::Text needle = text::ToLowerAscii(text::Trim(text::TextOf(typed)));
    // An empty needle marks every record found.
    std::vector<bool> found(Size(), needle.empty());
    if (needle.empty()) {
        return found;
    }
    const std::size_t size = bytes_.size();
    std::size_t from = 0;
    std::size_t record = 0;
    while (from < size) {
        const std::size_t at = FindBytes(bytes_, needle, from);
        if (at == std::string_view::npos) {
            break;
        }
        // The record the hit lies in: the last one that starts at or before it.
        record = std::size_t(
                     std::upper_bound(starts_.begin() + std::ptrdiff_t(record), starts_.end(), at) -
                     starts_.begin()) -
                 1;
        if (!text::StartsCharacter(bytes_, at)) {
            from = at + 1;  // inside a character: look on
            continue;
        }
        found[record] = true;
        // After the first hit in a record, the search resumes at the next record's start; after
        // the last record it resumes at the buffer's end, which ends the loop.
        from = record + 1 < starts_.size() ? starts_[record + 1] : size;
    }
    return found;
}

}  // namespace tamsel::find
