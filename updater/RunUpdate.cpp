#include "updater/RunUpdate.h"

#include <stdlib.h>

#include <system_error>

#include "updater/StagedInstall.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;

// The staging folder: made fresh, removed with everything in it whatever happens.
class Staging {
  public:
    explicit Staging(const fs::path& programDir) {
        std::string name = (programDir / kReservedPrefix).string() + "-XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) {
            path_ = name;
        }
    }
    ~Staging() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bool ok() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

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

std::string DownloadMessage(const DownloadResult& download) {
    switch (download.status) {
        case DownloadStatus::Cut:
            return "更新包没有下载完整（收到 " + std::to_string(download.received) + " / " +
                   std::to_string(download.announced) + " 字节），连接中途断开。";
        case DownloadStatus::TooLarge:
            return "更新包超过 1 GB，已拒绝。";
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

UpdateOutcome RunUpdate(const UpdatePlan& plan, const fs::path& programDir,
                        const UpdateWatch& watch, const std::atomic<bool>& cancel,
                        const ArchiveLimits& limits) {
    Staging staging(programDir);
    if (!staging.ok()) {
        return Failed("无法在程序目录中建立临时文件夹，请检查程序目录是否可写。");
    }
    const fs::path archive = staging.path() / "TamselExpress.zip";
    const fs::path unpacked = staging.path() / "files";
    const fs::path aside = staging.path() / "replaced";
    std::error_code code;
    if (!fs::create_directory(unpacked, code) || !fs::create_directory(aside, code)) {
        return Failed("无法在程序目录中建立临时文件夹，请检查程序目录是否可写。");
    }

    const DownloadResult download =
        DownloadToFile(plan.archiveUrl, archive, watch.download, cancel, limits.maxUnpackedBytes);
    if (download.status == DownloadStatus::Cancelled) {
        return Ended(UpdateResult::Cancelled, "更新已取消。");
    }
    if (download.status != DownloadStatus::Complete) {
        return Failed(DownloadMessage(download));
    }

    const ArchiveCheck check =
        UnpackUpdateArchive(archive, unpacked, limits, {&cancel, watch.unpack});
    if (check.problem == ArchiveProblem::Cancelled || (check.ok() && cancel.load())) {
        return Ended(UpdateResult::Cancelled, "更新已取消。");
    }
    if (!check.ok()) {
        return Failed(ArchiveMessage(check));
    }
    if (watch.installing) {
        watch.installing();
    }
    const InstallResult install = MoveIntoPlace(check.entries, unpacked, programDir, aside);
    if (!install.ok) {
        if (install.blocked) {
            return Failed("程序目录中的" + Quoted(install.entry) + "无法替换（" + install.detail +
                          "）。");
        }
        return Failed("替换" + Quoted(install.entry) + "时出错（" + install.detail +
                      "），已恢复原有文件。");
    }

    UpdateOutcome outcome;
    outcome.result = UpdateResult::Installed;
    for (const ArchiveEntry& entry : check.entries) {
        if (!entry.folder) {
            outcome.installed.push_back(entry.name);
        }
    }
    outcome.message = "更新完成，已安装 " + std::to_string(outcome.installed.size()) + " 个文件。";
    return outcome;
}

}  // namespace tamsel::updater
