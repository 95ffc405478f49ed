/*
 * Runs one update without a window: it makes a locked staging folder in the program directory,
 * downloads the archive into it, unpacks and checks every entry into the staging folder's
 * "files/", then moves the entries into place. Every failure becomes a UTF-8 Chinese sentence for
 * the window. Ends before the move go through Ended or Failed, which add kUnchangedNote. The
 * staging folder's destructor removes it on any return, unless Keep() was called.
 */
#include "updater/RunUpdate.h"

#include "updater/StagedInstall.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;

// Every cancelled or failed end gets kUnchangedNote appended, and its installed list stays empty.
UpdateOutcome Ended(UpdateResult result, std::string message) {
    message.append(kUnchangedNote);
    return {result, std::move(message), {}};
}

UpdateOutcome Failed(std::string message) {
    return Ended(UpdateResult::Failed, std::move(message));
}

std::string Quoted(const std::string& name) {
    return "“" + name + "”";
}

// Complete and Cancelled yield an empty string, because RunUpdate handles both before asking for a
// message. For Failed, an HTTP status of 400 or more is named (404 gives "HTTP 404"). Otherwise
// the library's detail is shown.
std::string DownloadMessage(const DownloadResult& download) {
    switch (download.status) {
        case DownloadStatus::Cut:
            return "更新包没有下载完整（收到 " + std::to_string(download.received) + " / " +
                   std::to_string(download.announced) + " 字节），连接中途断开。";
        case DownloadStatus::TooLarge:
            return "更新包超过 1 GB，已拒绝。";
        case DownloadStatus::WriteFailed:
            return "无法保存下载的更新包（" + download.detail + "）。";
        case DownloadStatus::Failed:
            if (download.httpStatus >= 400) {
                return "服务器没有提供更新包（HTTP " + std::to_string(download.httpStatus) + "）。";
            }
            return "无法下载更新包（" + download.detail + "）。";
        case DownloadStatus::Complete:
        case DownloadStatus::Cancelled:
            break;
    }
    return {};
}

}  // namespace

// The entry is quoted once up front, even for problems whose message names no entry, such as
// TooManyEntries.
std::string ArchiveMessage(const ArchiveCheck& check) {
    const std::string entry = Quoted(check.entry);
    switch (check.problem) {
        case ArchiveProblem::None:
            return {};
        case ArchiveProblem::NotAnArchive:
            if (check.detail.empty()) {
                return "更新包已损坏，无法读取。";
            }
            return "更新包已损坏，无法读取（" + check.detail + "）。";
        case ArchiveProblem::UnsafeName:
            return "更新包中的文件" + entry + "会写到程序目录之外，已拒绝。";
        case ArchiveProblem::SymbolicLink:
            return "更新包中的" + entry + "是符号链接，已拒绝。";
        case ArchiveProblem::SpecialFile:
            return "更新包中的" + entry + "不是普通文件，已拒绝。";
        case ArchiveProblem::NameConflict:
            return "更新包中的" + entry + "重复，或与其他条目冲突，已拒绝。";
        case ArchiveProblem::Unsupported:
            return "更新包中的" + entry + "已加密或压缩方式不受支持，已拒绝。";
        case ArchiveProblem::TooManyEntries:
            return "更新包中的条目过多，已拒绝。";
        case ArchiveProblem::TooLarge:
            return "更新包解压后超过 1 GB，已拒绝。";
        case ArchiveProblem::RatioTooHigh:
            return "更新包中的" + entry + "压缩比超过 200，疑似压缩炸弹，已拒绝。";
        case ArchiveProblem::ArchiveRatioTooHigh:
            return "更新包解压后超过自身大小的 200 倍，疑似压缩炸弹，已拒绝。";
        case ArchiveProblem::OverlappingData:
            return "更新包中的" + entry + "与" + Quoted(check.otherEntry) +
                   "共用同一段数据，疑似压缩炸弹，已拒绝。";
        case ArchiveProblem::DamagedEntry:
            return "更新包中的" + entry + "已损坏（" + check.detail + "）。";
        case ArchiveProblem::WriteFailed:
            return "无法写入临时文件" + entry + "（" + check.detail + "）。";
        case ArchiveProblem::Cancelled:
            return "更新已取消。";
    }
    return {};
}

namespace {

// For a blocked target, the path is shown relative to the program directory: /opt/app/lib/x under
// /opt/app shows as "lib/x". An empty entry means the move list could not be written, so only the
// reason and the detail are given.
std::string InstallMessage(const InstallResult& install, const fs::path& programDir) {
    if (install.blocked) {
        const std::string way = fs::path(install.target).lexically_relative(programDir).string();
        return "更新包中的" + Quoted(install.entry) + "无法放入程序目录：" + Quoted(way) +
               install.reason + "（" + install.target + "）。";
    }
    if (install.entry.empty()) {
        return install.reason + "（" + install.detail + "）。";
    }
    std::string message =
        "更新包中的" + Quoted(install.entry) + install.reason + "（" + install.detail + "），";
    if (install.restored) {
        return message + "已恢复原有文件。";
    }
    return message + "部分原有文件未能恢复，下次启动程序或更新程序时将继续恢复。";
}

}  // namespace

UpdateOutcome RunUpdate(const UpdatePlan& plan, const fs::path& programDir,
                        const UpdateWatch& watch, const std::atomic<bool>& cancel,
                        const ArchiveLimits& limits) {
    std::string error;
    std::optional<StagingFolder> staging = StagingFolder::Create(programDir, error);
    if (!staging) {
        return Failed("无法在程序目录中建立临时文件夹，请检查程序目录是否可写（" + error + "）。");
    }
    const fs::path archive = staging->path() / "TamselExpress.zip";
    const DownloadResult download =
        DownloadToFile(plan.archiveUrl, archive, watch.download, cancel, limits.maxUnpackedBytes);
    if (download.status == DownloadStatus::Cancelled) {
        return Ended(UpdateResult::Cancelled, "更新已取消。");
    }
    if (download.status != DownloadStatus::Complete) {
        return Failed(DownloadMessage(download));
    }

    // The same cancel flag is passed to the unpacking, so it can stop part way and report
    // ArchiveProblem::Cancelled.
    const ArchiveCheck check =
        UnpackUpdateArchive(archive, staging->Files(), limits, {&cancel, watch.unpack});
    // A cancel that arrives just after a successful unpack still ends the update here. This is the
    // last point before the move, after which cancel is no longer read.
    if (check.problem == ArchiveProblem::Cancelled || (check.ok() && cancel.load())) {
        return Ended(UpdateResult::Cancelled, "更新已取消。");
    }
    if (!check.ok()) {
        return Failed(ArchiveMessage(check));
    }
    // From this call on, the update can end only as installed or failed.
    if (watch.installing) {
        watch.installing();
    }
    const InstallResult install =
        MoveIntoPlace(check.entries, *staging, programDir, watch.beforeChange);
    if (!install.ok) {
        // A move that was not fully undone still has files in the staging folder. Keep stops the
        // destructor from deleting them. The message skips kUnchangedNote, because the program
        // directory has changed.
        if (!install.restored) {
            staging->Keep();  // the next start puts back what is still in it
            return {UpdateResult::Failed, InstallMessage(install, programDir), {}};
        }
        return Failed(InstallMessage(install, programDir));
    }
    // On success Remove sets removed_, so the destructor does nothing further. The hook lets tests
    // stop the process between the rename and the deletion.
    staging->Remove(watch.beforeChange);

    UpdateOutcome outcome;
    outcome.result = UpdateResult::Installed;
    // Folder entries are left out, so the count in the message covers files only.
    for (const ArchiveEntry& entry : check.entries) {
        if (!entry.folder) {
            outcome.installed.push_back(entry.name);
        }
    }
    outcome.message = "更新完成，已安装 " + std::to_string(outcome.installed.size()) + " 个文件。";
    return outcome;
}

}  // namespace tamsel::updater
