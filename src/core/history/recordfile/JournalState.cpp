// The cheap look at what lies at a journal's path that taking the store lock makes, through
// the journal a store kept open when its path still names it.
#include <string_view>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {

using namespace journal;

namespace {

enum class KeptLook { Gone, Idle, Hot };

// The kept journal's mark when the path still names it; Gone (and `kept` emptied) otherwise,
// and then the path is looked at anew. The file held open keeps its inode from being reused,
// so an equal identity is the very file.
KeptLook LookAtKept(const std::filesystem::path& journal, std::optional<IdleJournal>* kept,
                    char (&mark)[kIdleBytes]) {
    if (kept == nullptr || !kept->has_value()) {
        return KeptLook::Gone;
    }
    auto there = IdentityAt(journal);
    if (there.ok() && there.value == (*kept)->identity &&
        (*kept)->file.ReadAt(mark, kIdleBytes, 0).ok()) {
        if (IsIdleMark(mark)) {
            return KeptLook::Idle;
        }
        kept->reset();  // hot: the recovery deals with it by its path
        return KeptLook::Hot;
    }
    kept->reset();
    return KeptLook::Gone;
}

}  // namespace

JournalState JournalStateAt(const std::filesystem::path& journal,
                            std::optional<IdleJournal>* kept) {
    char keptMark[kIdleBytes];
    switch (LookAtKept(journal, kept, keptMark)) {
        case KeptLook::Idle:
            return JournalState::Idle;
        case KeptLook::Hot:
            return JournalState::Hot;
        case KeptLook::Gone:
            break;
    }
    auto file = File::Open(journal, false);
    if (!file.ok()) {
        return file.status.error == Error::NotFound ? JournalState::None : JournalState::Hot;
    }
    char mark[8];
    // Shorter than the mark, or unreadable: the recovery looks closer.
    return file.value.ReadAt(mark, sizeof mark, 0).ok() && IsIdleMark(mark) ? JournalState::Idle
                                                                            : JournalState::Hot;
}

JournalState JournalStateForChange(const std::filesystem::path& journal, FileFaults* faults,
                                   std::optional<IdleJournal>& idle,
                                   std::optional<IdleJournal>* kept) {
    idle.reset();
    char keptMark[kIdleBytes];
    switch (LookAtKept(journal, kept, keptMark)) {
        case KeptLook::Idle:
            (*kept)->named = std::string_view(keptMark + 8, 8) == kNamedDurably;
            idle.emplace(std::move(**kept));
            kept->reset();
            return JournalState::Idle;
        case KeptLook::Hot:
            return JournalState::Hot;
        case KeptLook::Gone:
            break;
    }
    auto file = File::Open(journal, true, faults);
    if (!file.ok()) {
        return file.status.error == Error::NotFound ? JournalState::None : JournalStateAt(journal);
    }
    char mark[kIdleBytes];
    if (!file.value.ReadAt(mark, kIdleBytes, 0).ok()) {
        return JournalStateAt(journal);  // shorter than the whole mark: decided as a reader does
    }
    if (!IsIdleMark(mark)) {
        return JournalState::Hot;
    }
    FileIdentity identity;
    if (kept != nullptr) {
        // Asked once, when the journal is opened: the store keeps it open afterwards.
        auto stat = file.value.Stat();
        if (!stat.ok()) {
            return JournalStateAt(journal);
        }
        identity = stat.value.identity;
    }
    idle.emplace(IdleJournal{std::move(file.value), std::string_view(mark + 8, 8) == kNamedDurably,
                             identity});
    return JournalState::Idle;
}

}  // namespace tamsel::history
