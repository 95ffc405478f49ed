// The fetch helper (core/web/FetchHelper.h): one request read from standard input, made, and its
// reply written to standard output. The program starts it with its own process id; the helper
// ends with the program, also when the program dies without a word.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "core/web/FetchHelper.h"

int main(int argc, char* argv[]) {
    pid_t parent = 0;
    if (argc != 2 ||
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), parent).ec != std::errc()) {
        static constexpr char kUsage[] =
            "tamsel-fetch: a helper of the program, not a command of its own\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
        return 2;
    }
    // The program may have died before the signal was asked for: then end at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        return 1;
    }
    return tamsel::web::ServeFetchRequest(STDIN_FILENO, STDOUT_FILENO);
}
