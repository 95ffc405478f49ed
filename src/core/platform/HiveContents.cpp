/*
 * Keeps a registry hive in memory as a vector of keys, each holding its values in order, a map
 * from upper-cased value name to position, and the comments found before the key and before each
 * value. keys_ stays sorted by PathBefore, so Find can use binary search and each key's subkeys
 * come directly after it. A one-element path is a root: HasKey always reports it, but it has an
 * entry only while it holds values. When keys or values are deleted, their comments pass to
 * whatever follows through PassOn, or to trailingComments_ at the end.
 */
#include "core/platform/HiveContents.h"

#include <algorithm>
#include <utility>

namespace tamsel::platform {
namespace {

// Names compare and sort ignoring ASCII case, as their upper-case bytes would (without making
// them: a large hive compares many names).
int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t nextA = 0;
    std::size_t nextB = 0;
    // nextA and nextB mark where the next character starts in each name; a byte is folded only
    // when it begins a one-byte character, so a trailing byte of a multi-byte character that lies
    // in 'a'..'z' keeps its case.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (i == nextA) {
            nextA = i + text::CharLengthAt(a, i);
            x = nextA == i + 1 && x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x;
        }
        if (i == nextB) {
            nextB = i + text::CharLengthAt(b, i);
            y = nextB == i + 1 && y >= 'a' && y <= 'z' ? y - 'a' + 'A' : y;
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // When the shared part matches, the shorter name sorts first: "AB" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

bool SamePath(const HiveKeyPath& a, const HiveKeyPath& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameName);
}

// Parents before children, siblings by their folded names.
bool PathBefore(const HiveKeyPath& a, const HiveKeyPath& b) {
    // ["A"] sorts before ["A","B"] because the shared part matches and it is shorter, and
    // ["A","Z"] before ["B"] because the first part decides; so each key is directly followed by
    // all of its subkeys.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int order = CompareFolded(a[i], b[i]);
        if (order != 0) {
            return order < 0;
        }
    }
    return a.size() < b.size();
}

}  // namespace

std::optional<HiveKeyPath> SplitKeyPath(std::string_view text) {
    HiveKeyPath path;
    std::size_t start = 0;
    // The loop steps by whole characters, so a '\\' byte inside a multi-byte character is not
    // taken as a separator.
    for (std::size_t i = 0;; i += text::CharLengthAt(text, i)) {
        if (i == text.size() || text[i] == '\\') {
            // An empty part, from empty text or from a leading, trailing or doubled backslash,
            // rejects the whole path: "A\\B" gives {"A","B"}, while "A\\\\B" gives nothing.
            if (i == start) {
                return std::nullopt;
            }
            path.emplace_back(text.substr(start, i - start));
            if (i == text.size()) {
                return path;
            }
            start = i + 1;
        }
    }
}

bool HiveContents::IsValidKeyName(std::string_view name) {
    // The final check requires exactly one part, so a name with a backslash is refused.
    return !name.empty() && name.size() <= kMaxNameBytes && !text::HasLineBreakOrZero(name) &&
           !text::EndsInLoneLeadByte(name) &&
           SplitKeyPath(name).value_or(HiveKeyPath{}).size() == 1;
}

bool HiveContents::IsValidValueName(std::string_view name) {
    return !text::HasLineBreakOrZero(name) && !text::EndsInLoneLeadByte(name);
}

HiveContents::Key* HiveContents::Find(const HiveKeyPath& path) {
    return const_cast<Key*>(std::as_const(*this).Find(path));
}

const HiveContents::Key* HiveContents::Find(const HiveKeyPath& path) const {
    // lower_bound returns the first key not before the path; SamePath then checks that it matches
    // ignoring ASCII case, which agrees with the case folding of the sort order.
    const auto at =
        std::lower_bound(keys_.begin(), keys_.end(), path,
                         [](const Key& k, const HiveKeyPath& p) { return PathBefore(k.path, p); });
    return at != keys_.end() && SamePath(at->path, path) ? &*at : nullptr;
}

HiveContents::Key* HiveContents::Make(const HiveKeyPath& path) {
    if (Key* key = Find(path)) {
        return key;
    }
    // Every name is checked before anything is inserted, so a bad path leaves no half-made
    // ancestors behind.
    if (path.empty() || !std::all_of(path.begin(), path.end(), IsValidKeyName)) {
        return nullptr;
    }
    // A root is kept only while it holds values, so a deeper key does not make one.
    for (std::size_t depth = path.size() == 1 ? 1 : 2; depth <= path.size(); ++depth) {
        HiveKeyPath partial(path.begin(), path.begin() + std::ptrdiff_t(depth));
        if (Find(partial) != nullptr) {
            continue;
        }
        const auto at = std::lower_bound(
            keys_.begin(), keys_.end(), partial,
            [](const Key& k, const HiveKeyPath& p) { return PathBefore(k.path, p); });
        // Parents are inserted before their children, and each goes in at its lower_bound, so
        // keys_ stays sorted.
        keys_.insert(at, Key{std::move(partial), {}, {}, {}, {}});
    }
    // Found again because the inserts may have moved the vector's storage and made the earlier
    // pointers invalid.
    return Find(path);
}

bool HiveContents::HasKey(const HiveKeyPath& path) const {
    return path.size() == 1 || Find(path) != nullptr;
}

bool HiveContents::CreateKey(const HiveKeyPath& path) {
    if (path.size() == 1) {
        return IsValidKeyName(path[0]);  // a root exists without a section of its own
    }
    return Make(path) != nullptr;
}

bool HiveContents::DeleteKey(const HiveKeyPath& path) {
    // Roots cannot be deleted here; a path of one part returns false.
    const Key* key = path.size() > 1 ? Find(path) : nullptr;
    if (key == nullptr) {
        return false;
    }
    // The keys are in order with every key's subkeys right after it.
    const auto at = keys_.begin() + (key - keys_.data());
    const auto next = at + 1;
    // Because subkeys follow their key directly, checking the next entry alone tells whether the
    // key has subkeys; a key that has them is not deleted.
    if (next != keys_.end() && next->path.size() > path.size() &&
        std::equal(path.begin(), path.end(), next->path.begin(), SameName)) {
        return false;
    }
    EraseKey(std::size_t(at - keys_.begin()), {});
    return true;
}

void HiveContents::EraseKey(std::size_t index, Comments orphans) {
    Key& key = keys_[index];
    // The key's own comments, then each value's comments in order, then the orphans are gathered
    // into one list for the key that now takes this index.
    Comments comments = std::move(key.comments);
    for (Comments& valueComments : key.valueComments) {
        comments.insert(comments.end(), valueComments.begin(), valueComments.end());
    }
    comments.insert(comments.end(), orphans.begin(), orphans.end());
    keys_.erase(keys_.begin() + std::ptrdiff_t(index));
    PassOn(index, std::move(comments));
}

void HiveContents::PassOn(std::size_t index, Comments comments) {
    Comments* next = &trailingComments_;
    if (index < keys_.size()) {
        Key& key = keys_[index];
        // A root's section is written only for its values, so its comments stand before them.
        next = key.path.size() == 1 && !key.valueComments.empty() ? &key.valueComments.front()
                                                                  : &key.comments;
    }
    // Inserted at the front so the comments passed on stay ahead of those the receiver already
    // had.
    next->insert(next->begin(), comments.begin(), comments.end());
}

void HiveContents::Attach(const HiveKeyPath& path, const text::Text* name, Comments& pending) {
    // A root's section comes and goes with its values: comments before it wait for its first
    // value (or what else follows).
    if (pending.empty() || (name == nullptr && path.size() == 1)) {
        return;
    }
    Key* key = Find(path);
    if (key == nullptr) {
        return;
    }
    Comments* target = &key->comments;
    if (name != nullptr) {
        // Value names are looked up upper-cased, so the match ignores ASCII case; an unknown value
        // leaves pending untouched.
        const auto at = key->places.find(text::ToUpperAscii(*name));
        if (at == key->places.end()) {
            return;
        }
        target = &key->valueComments[at->second];
    }
    target->insert(target->end(), pending.begin(), pending.end());
    pending.clear();
}

std::vector<text::Text> HiveContents::SubkeyNames(const HiveKeyPath& path) const {
    std::vector<text::Text> names;
    // This scans every key; the names come out in the hive's sorted order and include direct
    // children only.
    for (const Key& key : keys_) {
        if (key.path.size() == path.size() + 1 &&
            std::equal(path.begin(), path.end(), key.path.begin(), SameName)) {
            names.push_back(key.path.back());
        }
    }
    return names;
}

std::vector<HiveValue> HiveContents::Values(const HiveKeyPath& path) const {
    const Key* key = Find(path);
    return key != nullptr ? key->values : std::vector<HiveValue>{};
}

const HiveValue* HiveContents::Key::Find(std::string_view name) const {
    const auto at = places.find(text::ToUpperAscii(name));
    return at != places.end() ? &values[at->second] : nullptr;
}

void HiveContents::Key::Set(HiveValue value) {
    // A new name takes the next position. A known name keeps its place, its first spelling and its
    // comments, and only its type and data change: setting "Foo" and then "FOO" leaves one value
    // named "Foo".
    const auto [at, added] = places.try_emplace(text::ToUpperAscii(value.name), values.size());
    if (added) {
        values.push_back(std::move(value));
        valueComments.emplace_back();
        return;
    }
    values[at->second].type = value.type;
    values[at->second].data = std::move(value.data);
}

bool HiveContents::Key::Erase(std::string_view name, Comments& orphans) {
    const auto at = places.find(text::ToUpperAscii(name));
    if (at == places.end()) {
        return false;
    }
    const std::size_t index = at->second;
    Comments& gone = valueComments[index];
    // The erased value's comments go to the front of the next value's comments or, when it was the
    // last value, to the end of orphans for the caller.
    Comments& next = index + 1 < values.size() ? valueComments[index + 1] : orphans;
    next.insert(&next == &orphans ? next.end() : next.begin(), gone.begin(), gone.end());
    valueComments.erase(valueComments.begin() + std::ptrdiff_t(index));
    values.erase(values.begin() + std::ptrdiff_t(index));
    // Every value after the erased one moves down by one position, so the map is rebuilt from
    // scratch.
    places.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        places.emplace(text::ToUpperAscii(values[i].name), i);
    }
    return true;
}

const HiveValue* HiveContents::FindValue(const HiveKeyPath& path, std::string_view name) const {
    const Key* key = Find(path);
    return key != nullptr ? key->Find(name) : nullptr;
}

bool HiveContents::SetValue(const HiveKeyPath& path, HiveValue value) {
    // HasKey keeps SetValue from creating a missing non-root key; a root passes and Make gives it
    // its section.
    if (!HasKey(path) || !IsValidValueName(value.name)) {
        return false;
    }
    Key* key = Make(path);  // a root gets its section with its first value
    if (key == nullptr) {
        return false;
    }
    key->Set(std::move(value));
    return true;
}

bool HiveContents::DeleteValue(const HiveKeyPath& path, std::string_view name) {
    Key* key = Find(path);
    Comments orphans;
    if (key == nullptr || !key->Erase(name, orphans)) {
        return false;
    }
    // The index is taken before EraseKey, which invalidates key.
    const auto index = std::size_t(key - keys_.data());
    if (key->path.size() == 1 && key->values.empty()) {
        EraseKey(index, std::move(orphans));  // a root without values has no section
    } else if (!orphans.empty()) {
        // The last value's orphaned comments go to the next key in order, or to trailingComments_
        // when there is none.
        PassOn(index + 1, std::move(orphans));
    }
    return true;
}

}  // namespace tamsel::platform
