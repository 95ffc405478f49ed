/*
 * Forks a child that runs the work and kills itself with SIGKILL from the change hook at the
 * chosen step, then reads from waitpid how the child ended; the repeated form runs the work again
 * until one child ends by itself.
 */
#include "support/CrashAt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::test {

bool RunKilledAt(const std::function<void(const ChangeHook&)>& work, int step) {
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        int count = 0;
        // With step 1, the first hook call passes and the change after it is made, and the second
        // call kills, so exactly one change is done.
        work([&count, step] {
            if (count++ == step) {
                ::raise(SIGKILL);
            }
        });
        ::_exit(0);  // nothing of the test's own state is torn down in the child
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A signal means the step was reached; a normal exit must have status 0.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return false;
}

int RunKilledAfterEachChange(const std::function<void(const ChangeHook&)>& work, int limit) {
    int killed = 0;
    // Each child starts from what the previous killed child left on disk.
    while (RunKilledAt(work, 1)) {
        if (++killed >= limit) {
            ADD_FAILURE() << "still not done after " << limit << " kills";
            break;
        }
    }
    return killed;
}

}  // namespace tamsel::test
