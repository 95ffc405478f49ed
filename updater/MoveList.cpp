// The list of moves, a text file "moves" in the staging folder. Lines end in "\n":
//
//     tamsel-update-moves 1
//     folder <length> <name>          one line per folder to make, parents first
//     file <length> <name>            one line per file to move into place, in order
//     end <lines> <check>
//
// <name> is the entry name relative to the program directory (UTF-8, "/" separated) and
// <length> its byte count in decimal, so a name may hold any byte, a line break too. <lines>
// counts the folder and file lines; <check> is the FNV-1a 64-bit hash of every byte before the
// "end" line, as 16 lower-case hex digits. A list without its end line, or whose count or
// check does not match, is not a list. The install puts the list in place by a rename after
// syncing it, so a crash leaves either the whole list or none.
#include "updater/MoveList.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "updater/UpdateArchive.h"

namespace tamsel::updater {
namespace {

constexpr std::string_view kFirstLine = "tamsel-update-moves 1\n";

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Takes "<word> " from the front of `text`.
bool TakeWord(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word) || text.size() <= word.size() || text[word.size()] != ' ') {
        return false;
    }
    text.remove_prefix(word.size() + 1);
    return true;
}

// Takes a decimal number and the character after it from the front of `text`.
bool TakeNumber(std::string_view& text, std::uint64_t& value, char after) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
        *end != after) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// Takes "<length> <name>\n" from the front of `text`.
std::optional<std::string> TakeName(std::string_view& text) {
    std::uint64_t length = 0;
    if (!TakeNumber(text, length, ' ') || text.size() <= length || text[length] != '\n') {
        return std::nullopt;
    }
    std::string name(text.substr(0, length));
    text.remove_prefix(length + 1);
    if (!IsSafeEntryName(name) || name.ends_with('/')) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

std::string MoveListText(const MoveList& list) {
    std::string text(kFirstLine);
    for (const std::string& folder : list.folders) {
        text += "folder " + std::to_string(folder.size()) + " " + folder + "\n";
    }
    for (const std::string& file : list.files) {
        text += "file " + std::to_string(file.size()) + " " + file + "\n";
    }
    const std::size_t lines = list.folders.size() + list.files.size();
    text += "end " + std::to_string(lines) + " " + Hex(Fnv1a(text)) + "\n";
    return text;
}

std::optional<MoveList> ParseMoveList(std::string_view text) {
    const std::string_view whole = text;
    if (!text.starts_with(kFirstLine)) {
        return std::nullopt;
    }
    text.remove_prefix(kFirstLine.size());
    MoveList list;
    while (true) {
        const std::string_view before = whole.substr(0, whole.size() - text.size());
        if (TakeWord(text, "end")) {
            std::uint64_t lines = 0;
            if (!TakeNumber(text, lines, ' ') || lines != list.folders.size() + list.files.size() ||
                text != Hex(Fnv1a(before)) + "\n") {
                return std::nullopt;
            }
            return list;
        }
        const bool folder = TakeWord(text, "folder");
        if (!folder && !TakeWord(text, "file")) {
            return std::nullopt;
        }
        std::optional<std::string> name = TakeName(text);
        if (!name) {
            return std::nullopt;
        }
        (folder ? list.folders : list.files).push_back(std::move(*name));
    }
}

}  // namespace tamsel::updater
