/*
 * Reads and writes the planner's WatchState as a line-based text file. WatchStateText writes a
 * header line, one "request" line per recent request, one "parcel" line per schedule with company
 * and number hex-encoded, and a closing "end". ParseWatchState checks the header and version
 * first. After that it keeps every line it can read and counts the rest as skipped, which decides
 * between Ok and Damaged. ReadWatchState hands on the state only for those two statuses.
 * WriteWatchState makes the folder when it is missing, then passes the whole text to
 * ReplaceFileAtomically.
 */
#include "core/watch/WatchStateFile.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/platform/RegularFile.h"
#include "core/platform/UserDirs.h"

namespace tamsel::watch {
namespace {

constexpr std::string_view kMagic = "tamsel-watch";
constexpr int kVersion = 1;

// Hex keeps spaces or newlines in a company or number from splitting the line, at two digits per
// byte; an empty value becomes "-" so no field is ever empty and a parcel line keeps nine fields.
std::string HexOf(std::string_view bytes) {
    if (bytes.empty()) {
        return "-";
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        text::AppendHexByte(out, static_cast<unsigned char>(c), false);
    }
    return out;
}

// The reverse of HexOf: "-" gives an empty string, while an empty or odd-length field, or any
// non-hex digit, rejects the whole field.
std::optional<std::string> BytesOfHex(std::string_view hex) {
    if (hex == "-") {
        return std::string();
    }
    if (hex.empty() || hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = text::HexDigitValue(hex[i]);
        const int low = text::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Two digits make one byte: '4' and '1' give 4 × 16 + 1 = 65.
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

template <typename T>
std::optional<T> NumberOf(std::string_view field, int base = 10) {
    T value{};
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, base);
    if (error != std::errc() || end != field.data() + field.size() || field.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<WallTime> TimeOf(std::string_view field) {
    const auto seconds = NumberOf<std::int64_t>(field);
    // Within the years the watch knows: anything else is damage, and could overflow the clock.
    if (!seconds || *seconds < 0 || *seconds >= kEndOfYears) {
        return std::nullopt;
    }
    return FromEpochSeconds(*seconds);
}

// Splits at every single space and drops no field: "a  b" gives "a", "", "b", a trailing space
// adds an empty last field, and any line gives at least one field, so fields[0] always exists.
std::vector<std::string_view> FieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        fields.push_back(line.substr(at, end - at));
        if (space == std::string_view::npos) {
            break;
        }
        at = space + 1;
    }
    return fields;
}

std::optional<ParcelSchedule> ParcelOf(const std::vector<std::string_view>& f) {
    // Field 0 is the "parcel" keyword, followed by eight values in the order WatchStateText writes
    // them.
    if (f.size() != 9) {
        return std::nullopt;
    }
    ParcelSchedule s;
    auto company = BytesOfHex(f[1]);
    auto number = BytesOfHex(f[2]);
    // The mark must be exactly the 16 hex digits that the writer's "%016llx" produces.
    const auto mark = f[3].size() == 16 ? NumberOf<std::uint64_t>(f[3], 16) : std::nullopt;
    const auto changed = TimeOf(f[4]);
    // "-" means there was no last try; any other text must read as a time, or the line is rejected
    // below.
    const auto lastTry = f[5] == "-" ? std::optional<WallTime>() : TimeOf(f[5]);
    const auto failures = NumberOf<int>(f[6]);
    const auto due = TimeOf(f[7]);
    const auto offset = NumberOf<std::int64_t>(f[8]);
    if (!company || !number || !mark || !changed || (f[5] != "-" && !lastTry) || !failures ||
        *failures < 0 || *failures > 64 || !due || !offset || *offset < 0 || *offset > 86400) {
        return std::nullopt;
    }
    s.parcel = {std::move(*company), std::move(*number)};
    s.lineMark = *mark;
    s.changed = *changed;
    s.lastTry = lastTry;
    s.failures = *failures;
    s.due = *due;
    s.morningOffset = Seconds(*offset);
    return s;
}

}  // namespace

std::filesystem::path WatchStatePath(const char* xdgStateHome, const char* home) {
    // An empty base gives back an empty path, so the caller can tell that no location was found.
    const auto base = platform::UserBaseDirectory(xdgStateHome, home, ".local/state");
    return base.empty() ? base : base / "tamsel" / "watch.ini";
}

std::string WatchStateText(const WatchState& state) {
    std::string out;
    out += "# The schedule of the automatic refresh: timing only, safe to delete.\n";
    out += kStateFileHeader;
    out += '\n';
    for (const WallTime sent : state.recentRequests) {
        out += "request " + std::to_string(EpochSecondsOf(sent)) + '\n';
    }
    for (const ParcelSchedule& s : state.parcels) {
        char mark[17];
        // Sixteen zero-padded hex digits plus the terminating NUL fill the 17-byte buffer exactly.
        std::snprintf(mark, sizeof mark, "%016llx", static_cast<unsigned long long>(s.lineMark));
        out += "parcel " + HexOf(s.parcel.company) + ' ' + HexOf(s.parcel.number) + ' ' + mark +
               ' ' + std::to_string(EpochSecondsOf(s.changed)) + ' ' +
               (s.lastTry ? std::to_string(EpochSecondsOf(*s.lastTry)) : std::string("-")) + ' ' +
               std::to_string(s.failures) + ' ' + std::to_string(EpochSecondsOf(s.due)) + ' ' +
               std::to_string(s.morningOffset.count()) + '\n';
    }
    // The reader reports Damaged for a file without this line, for example one cut off partway.
    out += "end\n";
    return out;
}

StateFileRead ParseWatchState(std::string_view text) {
    StateFileRead read;
    bool headerSeen = false;
    bool endSeen = false;
    std::size_t at = 0;
    // Lines are split at LF and a trailing CR is removed, so CRLF files read the same; blank and
    // '#' lines are skipped anywhere, even before the header.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> fields = FieldsOf(line);
        // The first other line must be exactly the magic word and a number; an unreadable number
        // means NotStateFile, and any number but kVersion stops the read with NewerVersion.
        if (!headerSeen) {
            if (fields.size() != 2 || fields[0] != kMagic) {
                read.status = StateFileStatus::NotStateFile;
                return read;
            }
            const auto version = NumberOf<int>(fields[1]);
            if (!version) {
                read.status = StateFileStatus::NotStateFile;
                return read;
            }
            if (*version != kVersion) {
                read.status = StateFileStatus::NewerVersion;
                return read;
            }
            headerSeen = true;
            continue;
        }
        // Lines after "end" are counted as skipped, so they make the file Damaged without being
        // read.
        if (endSeen) {
            ++read.skippedLines;  // nothing belongs after the end
            continue;
        }
        if (line == "end") {
            endSeen = true;
            continue;
        }
        // A request line whose time does not read drops through to the skipped count, just like an
        // unknown keyword.
        if (fields[0] == "request" && fields.size() == 2) {
            if (const auto sent = TimeOf(fields[1])) {
                read.state.recentRequests.push_back(*sent);
                continue;
            }
        } else if (fields[0] == "parcel") {
            if (auto parcel = ParcelOf(fields)) {
                read.state.parcels.push_back(std::move(*parcel));
                continue;
            }
        }
        // An unreadable line costs only itself, so a damaged file still gives back every line that
        // did read.
        ++read.skippedLines;
    }
    // Text holding only blank or comment lines has no header and counts as NotStateFile.
    if (!headerSeen) {
        read.status = StateFileStatus::NotStateFile;
        return read;
    }
    read.status =
        read.skippedLines == 0 && endSeen ? StateFileStatus::Ok : StateFileStatus::Damaged;
    return read;
}

StateFileRead ReadWatchState(const std::filesystem::path& path) {
    std::string bytes;
    StateFileRead read;
    switch (platform::ReadRegularFile(path, kMaxStateFileBytes, bytes)) {
        case platform::ReadOutcome::Missing:
            read.status = StateFileStatus::Missing;
            return read;
        case platform::ReadOutcome::Failed:
            read.status = StateFileStatus::Unreadable;
            return read;
        case platform::ReadOutcome::Read:
            break;
    }
    read = ParseWatchState(bytes);
    // Only Ok and Damaged hand on a state; every other status returns an empty one.
    if (read.status != StateFileStatus::Ok && read.status != StateFileStatus::Damaged) {
        read.state = {};
    }
    return read;
}

platform::FileReplaceResult WriteWatchState(const std::filesystem::path& path,
                                            const WatchState& state) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code error;
    // The folder is made only when it is missing, and a folder made here has its mode set to 0700,
    // leaving it to the owner alone.
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            platform::FileReplaceResult failed;
            failed.written = false;
            failed.detail = "cannot make " + folder.string() + ": " + error.message();
            return failed;
        }
        ::chmod(folder.c_str(), 0700);
    }
    // The whole text is built first and handed over in one call; the replace result is returned as
    // it stands.
    return platform::ReplaceFileAtomically(path, WatchStateText(state));
}

}  // namespace tamsel::watch
