/*
 * Measures a program's start from outside. PrivateDisplay runs an Xvfb server of its own, and
 * StartFromOutside spawns the program on it in a new process group with its output discarded. It
 * times how long until a top-level window maps and, when a page path is given, until the vendor
 * service's access log shows a new GET of it. After a settle pause it counts the distinct colours
 * in a band of the window, sums PSS and private memory over the program's process tree from /proc,
 * and then ends that whole tree. Median reduces repeated timings.
 */
#include "OutsideStart.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unordered_set>

extern char** environ;

namespace tamsel::bench {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads from `fd` until a newline or `timeout`; the text before the newline.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = Clock::now() + timeout;
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Each poll waits at most the time left, but never less than 1 ms, so a sub-millisecond
        // remainder is not turned into a zero timeout. A poll that times out loops back to the
        // deadline check.
        if (::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline, which happens on timeout or end of input, the whole text read so far
    // comes back.
    return line.substr(0, line.find('\n'));
}

// The pointers point into the strings' own buffers, so the strings must outlive them and keep
// their sizes. The trailing null ends the list, as posix_spawn's argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& each : strings) {
        pointers.push_back(each.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with `changes` ("NAME=value") put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** each = environ; *each != nullptr; ++each) {
        const std::string entry = *each;
        // A change replaces every inherited entry of the same name and is then appended. For
        // example, the change "DISPLAY=:5" drops an inherited "DISPLAY=:0".
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
            return c.substr(0, c.find('=')) == name;
        });
        if (!replaced) {
            result.push_back(entry);
        }
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

void StopProcess(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    // SIGTERM gets up to 300 checks 10 ms apart, about 3 s, before SIGKILL and a blocking wait.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Every process's parent, from /proc.
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), {});
        // A stat line reads "pid (comm) state ppid …", and comm may itself hold spaces or ')'.
        // Splitting at the last ')' and skipping ") " leaves the state and the parent. For
        // example, "42 (a) b) S 7" gives state S and parent 7. A process that exits before its
        // stat is read yields no ')' and is skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[std::stoi(name)] = parent;
    }
    return parents;
}

// `root` and every process below it.
std::vector<pid_t> Tree(pid_t root) {
    const auto parents = Parents();
    std::vector<pid_t> tree;
    for (const auto& [pid, parent] : parents) {
        pid_t up = pid;
        // Walks each process up through its parents until it reaches root, init, an unknown parent
        // (0) or 32 hops. Root itself counts at once. For example, with root 100, process 120
        // under 110 under 100 is found after two hops.
        for (int hops = 0; up > 1 && up != root && hops < 32; ++hops) {
            const auto found = parents.find(up);
            up = found == parents.end() ? 0 : found->second;
        }
        if (up == root) {
            tree.push_back(pid);
        }
    }
    return tree;
}

// One field of the process's memory summary, in KiB ("Pss:", "Private_Dirty:", ...).
long RollupKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        // This is a prefix test. stol skips the spaces after the field and stops at " kB". A
        // vanished process or a missing field gives 0.
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return 0;
}

// Distinct colours in rows [top, top + height) of `window` (negative top: from the bottom).
int CountColours(Display* display, Window window, PageArea area) {
    XWindowAttributes attributes;
    if (area.height <= 0 || !XGetWindowAttributes(display, window, &attributes)) {
        return 0;
    }
    // Example: in a 600-row window, top -100 becomes row 500, and a height of 200 is cut to the
    // 100 rows left. A band that starts outside the window gives 0.
    const int top = area.top < 0 ? attributes.height + area.top : area.top;
    const int height = std::min(area.height, attributes.height - top);
    if (top < 0 || height <= 0) {
        return 0;
    }
    XImage* image =
        XGetImage(display, window, 0, top, attributes.width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    std::unordered_set<unsigned long> colours;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // A uniform band counts 1.
            colours.insert(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return static_cast<int>(colours.size());
}

// Runs the X events of `display` for at most `wait`, until a top-level window is mapped.
Window WaitForMap(Display* display, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // MapNotify only arrives because SubstructureNotifyMask is selected on the root before
            // the spawn. Override-redirect windows such as menus and tooltips are passed over.
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return event.xmap.window;
            }
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, 5);
    }
    return 0;
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With -displayfd, Xvfb writes its chosen display number to fd 3, the pipe's write end. The
    // dup2 gives the child that fd without the close-on-exec flag.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);  // -displayfd 3
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                          "1024x768x24", "-nolisten",  "tcp", "-noreset"};
    auto argv = Pointers(arguments);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // The parent's own write end is already closed, so the read ends early if Xvfb exits without
    // writing. On failure name_ stays empty; otherwise "5" becomes ":5".
    const std::string number = pid_ > 0 ? ReadLine(pipe[0], std::chrono::seconds(10)) : "";
    ::close(pipe[0]);
    if (!number.empty()) {
        name_ = ":" + number;
    }
}

PrivateDisplay::~PrivateDisplay() {
    StopProcess(pid_);
}

StartResult StartFromOutside(const PrivateDisplay& display, const VendorServiceProgram& service,
                             const StartSpec& spec, std::chrono::milliseconds pageWait,
                             std::chrono::milliseconds settle) {
    StartResult result;
    Display* x = XOpenDisplay(display.Name().c_str());
    if (x == nullptr) {
        result.failure = "cannot open display " + display.Name();
        return result;
    }
    // Selecting before the spawn, and syncing so the server applies it, keeps the map event from
    // being missed.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    // The access log accumulates over runs, so only a count above this earlier one means the page
    // was asked for during this start.
    const int pageRequestsBefore = spec.pagePath.empty() ? 0 : service.Requests(spec.pagePath);

    std::vector<std::string> arguments = spec.argv;
    std::vector<std::string> environment = EnvironmentWith(spec.environment);
    auto argv = Pointers(arguments);
    auto envp = Pointers(environment);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child the leader of a new group whose id is its pid, so kill(-pid)
    // later reaches the group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The clock starts before the spawn, so mapMs and pageMs include the spawn itself.
    const auto start = Clock::now();
    const int spawned =
        posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        XCloseDisplay(x);
        result.failure = "cannot start " + arguments[0] + ": " + std::strerror(spawned);
        return result;
    }

    const Window window = WaitForMap(x, std::chrono::seconds(30));
    result.mapped = window != 0;
    result.mapMs = MsSince(start);
    if (!result.mapped) {
        result.failure = arguments[0] + " mapped no window";
    } else if (!spec.pagePath.empty()) {
        const auto deadline = Clock::now() + pageWait;
        // pageMs is updated on every 5 ms pass, so after a timeout it is about the time waited.
        while (Clock::now() < deadline && !result.pageAsked) {
            result.pageAsked = service.Requests(spec.pagePath) > pageRequestsBefore;
            result.pageMs = MsSince(start);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (result.mapped) {
        std::this_thread::sleep_for(settle);
        result.pageColours = CountColours(x, window, spec.pageArea);
        long pssKb = 0;
        long ussKb = 0;
        const std::vector<pid_t> tree = Tree(pid);
        for (const pid_t each : tree) {
            pssKb += RollupKb(each, "Pss:");
            // The private memory is private clean plus private dirty pages, in KiB, turned into
            // MiB below.
            ussKb += RollupKb(each, "Private_Clean:") + RollupKb(each, "Private_Dirty:");
        }
        result.pssMib = double(pssKb) / 1024;
        result.ussMib = double(ussKb) / 1024;
        result.processes = static_cast<int>(tree.size());
    }
    XCloseDisplay(x);

    // The whole tree goes, also a helper that left the process group.
    const std::vector<pid_t> tree = Tree(pid);
    ::kill(-pid, SIGTERM);
    StopProcess(pid);
    for (const pid_t each : tree) {
        ::kill(each, SIGKILL);
    }
    return result;
}

// Sorts a copy. An even count averages the two middle values: {4,1,3,2} gives 2.5. An empty list
// gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace tamsel::bench
