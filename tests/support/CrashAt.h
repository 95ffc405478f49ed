#pragma once
// A crash at a chosen moment: the work runs in a child process (fork) that is killed with
// SIGKILL just before its change number `step` (counting from 0) on disk, so nothing of the
// process runs after that point, as when it is killed there. The work counts its changes
// by calling the hook it is given before each one (the updater's ChangeHook).

#include <functional>

namespace tamsel::test {

using ChangeHook = std::function<void()>;

// True when the child was killed at `step`; false when it ended before it got there (its work
// has fewer changes). A negative `step` never kills.
bool RunKilledAt(const std::function<void(const ChangeHook&)>& work, int step);

// Runs `work` in children killed at their step 1 (each makes exactly one change, then dies)
// until one ends by itself: a recovery that is itself killed at every step of its way. The
// number of children killed; at most `limit`, after which the test fails.
int RunKilledAfterEachChange(const std::function<void(const ChangeHook&)>& work, int limit = 1000);

}  // namespace tamsel::test
