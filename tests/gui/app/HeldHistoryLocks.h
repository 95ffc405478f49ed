#pragma once
// Write locks over the whole of both history files, as another copy of the program stuck in
// a long write would hold them. Open-file-description locks: they hold against this process
// too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace tamsel::test {

class HeldHistoryLocks {
  public:
    explicit HeldHistoryLocks(const std::filesystem::path& dir) {
        for (const char* name : {"Date.edb", "Date.edt"}) {
            const int fd = ::open((dir / name).c_str(), O_RDWR);
            EXPECT_GE(fd, 0) << name;
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0) << name;
            fds_.push_back(fd);
        }
    }
    HeldHistoryLocks(const HeldHistoryLocks&) = delete;
    HeldHistoryLocks& operator=(const HeldHistoryLocks&) = delete;
    ~HeldHistoryLocks() {
        for (int fd : fds_) {
            ::close(fd);
        }
    }

  private:
    std::vector<int> fds_;
};

}  // namespace tamsel::test
