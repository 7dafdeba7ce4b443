/*
 * Starts a program with posix_spawn, gathers its two output streams and reports how it ended. The
 * descriptors are set up first, either two pipes or a pseudo-terminal in place of the output pipe,
 * then the child gets its own ends, folder, arguments and environment. The parent closes its
 * copies of those ends, reads until both streams close or the time limit passes, and only then
 * waits for the child. Log time stamps are cut from the collected text last, so that results can
 * be compared between runs.
 */
#include "ProgramRun.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace salvora {

namespace {

// A run that takes longer than this is a hang, and the test fails on it.
constexpr auto kTimeLimit = std::chrono::seconds(120);

// Checks the shape only, so "99:99:99: " counts too. at must not lie past the end of text, or the
// unsigned subtraction wraps.
bool IsTimeStamp(const std::string& text, size_t at)
{
    static const char shape[] = "dd:dd:dd: ";
    if (text.size() - at < sizeof shape - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof shape; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (shape[i] == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(shape[i]))
            return false;
    }
    return true;
}

bool StartsWith(const char* text, const char* start)
{
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// Compares up to and including the '=', so "LANG=C" replaces LANG but leaves LANGUAGE. Every added
// entry needs its '=': without one, the length compared would be 0 and match everything.
bool Replaced(const char* entry, const std::vector<std::string>& added)
{
    for (const std::string& a : added) {
        const size_t eq = a.find('=');
        if (std::strncmp(entry, a.c_str(), eq + 1) == 0)
            return true;
    }
    return false;
}

// The pointers refer to environ and to the strings in options, so both have to stay unchanged
// until the spawn. Added entries come after the filters: a DISPLAY given there reaches the child
// even with withoutDisplay.
std::vector<char*> Environment(const RunOptions& options)
{
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (options.withoutDisplay && (StartsWith(*e, "DISPLAY=") || StartsWith(*e, "WAYLAND_DISPLAY=")))
            continue;
        if (options.withoutLocale && (StartsWith(*e, "LANG") || StartsWith(*e, "LC_")))
            continue;
        if (Replaced(*e, options.environment))
            continue;
        env.push_back(*e);
    }
    for (const std::string& a : options.environment)
        env.push_back(const_cast<char*>(a.c_str()));
    env.push_back(nullptr);
    return env;
}

// A pseudo-terminal for the child's output: the reading end is returned, the
// child's end in childEnd. Raw, so the bytes read are the bytes written.
int OpenTerminal(int& childEnd)
{
    const int reading = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reading < 0)
        return -1;
    // The child's end cannot be opened until it has been granted and unlocked.
    if (grantpt(reading) != 0 || unlockpt(reading) != 0) {
        close(reading);
        return -1;
    }
    childEnd = open(ptsname(reading), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (childEnd < 0) {
        close(reading);
        return -1;
    }
    termios mode;
    tcgetattr(childEnd, &mode);
    // Without raw mode the terminal would turn each "\n" written into "\r\n".
    cfmakeraw(&mode);
    tcsetattr(childEnd, TCSANOW, &mode);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    ioctl(reading, TIOCSWINSZ, &size);
    return reading;
}

}  // namespace

std::string WithoutTimeStamps(const std::string& text)
{
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        // at is at the start of a line here, so a stamp further along stays: "12:34:56: at
        // 12:34:57: x" becomes "at 12:34:57: x".
        if (IsTimeStamp(text, at))
            at += 10;
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        result.append(text, at, next - at);
        at = next;
    }
    return result;
}

ProgramResult RunSalvoracmd(const std::vector<std::string>& args, const wxString& folder, RunOptions options)
{
    // The console program needs no display: it runs without one.
    options.withoutDisplay = true;
    return RunProgram(SALVORACMD_PATH, args, folder, options);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const wxString& folder, const RunOptions& options)
{
    ProgramResult result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 below do not
    // inherit the flag and stay open there.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    if (options.onTerminal) {
        // The terminal replaces the output pipe: its reading end is read like one.
        close(outPipe[0]);
        close(outPipe[1]);
        outPipe[0] = OpenTerminal(outPipe[1]);
        if (outPipe[0] < 0) {
            close(errPipe[0]);
            close(errPipe[1]);
            result.err = "no pseudo-terminal";
            return result;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    // When errors share the output, the child never gets the error pipe, so that pipe ends as soon
    // as the parent closes its writing end, and err stays empty.
    posix_spawn_file_actions_adddup2(&actions,
                                     options.errorsIntoOutput || options.onTerminal ? outPipe[1] : errPipe[1], 2);
    const std::string where = folder.utf8_string();
    // The folder changes before the program is executed, so a relative program path is looked up
    // from folder.
    posix_spawn_file_actions_addchdir_np(&actions, where.c_str());

    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These point into argvText, which must not change or go before the spawn.
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env = Environment(options);

    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // A writing end left open here would keep the reads from ever seeing the end of the output,
    // and each run would last until the time limit.
    close(outPipe[1]);
    close(errPipe[1]);
    // posix_spawn returns the error number itself instead of setting errno. exitStatus keeps its
    // -1000.
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::string("spawn failed: ") + std::strerror(spawned);
        return result;
    }
    if (options.closeOutputEarly) {
        close(outPipe[0]);
        // Both poll and the loop pass over a negative descriptor, so only standard error is read
        // from here on.
        outPipe[0] = -1;
    }

    // Both pipes are drained together: a child blocked on a full stderr pipe
    // while we wait on stdout would never finish.
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Runs until both streams are closed, not until the child ends: a process the child started
    // can hold them open too.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up alone must also lead to a read, since that read is what finds the end and
            // closes the descriptor.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // A terminal's reading end says EIO, not end of file, once the child's end is closed.
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit code of 3 gives 3, and an end by SIGKILL gives -9.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // On pipes, out keeps its stamps even when errors are sent into it.
    result.err = WithoutTimeStamps(result.err);
    if (options.onTerminal)
        result.out = WithoutTimeStamps(result.out);
    return result;
}

}  // namespace salvora
