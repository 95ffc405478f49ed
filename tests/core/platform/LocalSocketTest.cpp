// The local sockets of the one-copy check: only the user reaches the listening socket, nothing
// of its making is left beside it, and a peer that went raises no signal.
#include "core/platform/LocalSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/AtomicFile.h"
#include "support/TempDir.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

TEST(LocalSocketTest, OnlyTheUserReachesTheListeningSocket) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);  // a folder others may enter
    std::string error;
    FileDescriptor server(ListenLocal(dir / "a.socket", error));
    ASSERT_TRUE(server.valid()) << error;

    struct stat info {};
    ASSERT_EQ(::lstat((dir / "a.socket").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the socket: the private folder it was made in is gone.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A listening socket in a folder of its own, a client connected to it and the server's end
// of that connection.
struct Connection {
    test::TempDir dir;
    std::string error;
    FileDescriptor server{ListenLocal(dir / "a.socket", error)};
    FileDescriptor client{ConnectLocal(dir / "a.socket")};
    // Accepted only when there is a client to accept: accept would wait for one otherwise.
    FileDescriptor peer{server.valid() && client.valid() ? ::accept(server.get(), nullptr, nullptr)
                                                         : -1};
};

TEST(LocalSocketTest, AConnectionCarriesBytesBothWays) {
    Connection c;
    ASSERT_TRUE(c.server.valid()) << c.error;
    ASSERT_TRUE(c.client.valid());
    ASSERT_TRUE(c.peer.valid());

    EXPECT_TRUE(SendLocal(c.client.get(), "show\n"));
    char buffer[16] = {};
    EXPECT_EQ(::recv(c.peer.get(), buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "show\n");
}

TEST(LocalSocketTest, NoConnectionWhereNothingListensAndNoSocketOnAnOverlongPath) {
    test::TempDir dir;
    EXPECT_FALSE(FileDescriptor(ConnectLocal(dir / "none.socket")).valid());
    std::string error;
    EXPECT_FALSE(FileDescriptor(ListenLocal(dir / std::string(200, 'x'), error)).valid());
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(LocalSocketTest, SendingToAPeerThatWentFailsWithoutASignal) {
    Connection c;
    ASSERT_TRUE(c.server.valid()) << c.error;
    ASSERT_TRUE(c.client.valid());
    ASSERT_TRUE(c.peer.valid());
    c.peer.Close();

    // Without MSG_NOSIGNAL the second send would raise SIGPIPE and end this test program.
    SendLocal(c.client.get(), "show\n");
    EXPECT_FALSE(SendLocal(c.client.get(), std::string(1 << 16, 'x')));
}

}  // namespace
}  // namespace tamsel::platform
