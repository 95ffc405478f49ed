#pragma once
// Write locks over the whole of both history files, as another copy of the program stuck in
// a long write would hold them. Open-file-description locks: they hold against this process
// too. Taking them waits for a read of the window's own workers (the list, the parcel watch)
// that holds the files for a moment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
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
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int taken = -1;
            while ((taken = ::fcntl(fd, F_OFD_SETLK, &whole)) != 0 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(taken, 0) << name;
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
