/*
 * Launches a child with its standard input and output joined to this process by two pipes, and
 * collects its exit by polling waitpid. The thread begun in start() cuts the output into lines,
 * which waitForLine() scans and lines() copies. That thread and its readers share output and
 * outputEnded under the mutex; pid, inputFd and the exit fields are not guarded by it.
 */
#include "support/host/SpawnedProcess.h"

#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// An inherited entry whose name is overridden is left out, so the name appears once: with DISPLAY
// set to ":5", "DISPLAY=:0" is dropped and "DISPLAY=:5" appended.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (variables.count(name) == 0)
            result.push_back(entry);
    }
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers borrow the strings' own storage, so the vector must stay alive and unchanged while
// they are used. The closing null ends the list for posix_spawnp.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace

bool SpawnedProcess::start(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& variables)
{
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies lose the flag
    // and survive. Otherwise the child would hold the write end of its own input and never see it
    // end.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0)
    {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    // The child meets a broken pipe as a host process does, whatever this
    // process does about SIGPIPE: default action, not blocked.
    sigset_t brokenPipe, mask;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // With a null set this only reads the calling thread's mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigdelset(&mask, SIGPIPE);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 makes the child's pid its group id too, which is what lets kill(-pid) reach the
    // whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &brokenPipe);
    posix_spawnattr_setsigmask(&attributes, &mask);

    auto args = arguments;
    auto env = environmentWith(variables);
    auto argv = pointersTo(args);
    auto envp = pointersTo(env);
    const auto result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // While this process held the child's output end open, the reader would never see end of file.
    close(toChild[0]);
    close(fromChild[1]);
    if (result != 0)
    {
        // A failed spawn leaves pid unspecified; -1 turns later waits and kills into no-ops.
        pid = -1;
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }

    inputFd = toChild[1];
    reader = std::thread([this, fd = fromChild[0]] {
        std::string pending;
        char buffer[4096];
        for (;;)
        {
            const auto n = read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            pending.append(buffer, (size_t)n);
            // One read may hold several lines or part of one: "ab\ncd" publishes "ab" and keeps
            // "cd" pending until its newline comes.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
            {
                const std::lock_guard lock(mutex);
                output.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                changed.notify_all();
            }
        }
        close(fd);
        const std::lock_guard lock(mutex);
        outputEnded = true;
        changed.notify_all();
    });
    return true;
}

void SpawnedProcess::writeLine(const std::string& line)
{
    if (inputFd < 0)
        return;
    const auto text = line + "\n";
    [[maybe_unused]] const auto written = write(inputFd, text.data(), text.size());
}

std::string SpawnedProcess::waitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs)
{
    // match runs with the mutex held, so it must not call lines() or waitForLine() on this object.
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Rejected lines are consumed as well: if "b" matches in "a", "b", "c", matchedUpTo
        // becomes 2 and the next wait starts at "c".
        for (; matchedUpTo < output.size(); ++matchedUpTo)
            if (match(output[matchedUpTo]))
                return output[matchedUpTo++];
        if (outputEnded || changed.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            // Lines may have arrived just as the wait timed out, so they get one last look.
            for (; matchedUpTo < output.size(); ++matchedUpTo)
                if (match(output[matchedUpTo]))
                    return output[matchedUpTo++];
            return {};
        }
    }
}

std::vector<std::string> SpawnedProcess::lines() const
{
    const std::lock_guard lock(mutex);
    return output;
}

int SpawnedProcess::waitForExit(int timeoutMs)
{
    if (pid < 0)
        return -1;
    if (exited)
        return exitCode;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int status = 0;
        // A child can be reaped only once, hence the stored result for later calls.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            // Death by a signal is reported as in a shell: SIGTERM (15) gives 143.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SpawnedProcess::terminate()
{
    if (pid > 0 && !exited)
    {
        kill(-pid, SIGTERM);
        waitForExit(5000);
    }
}

SpawnedProcess::~SpawnedProcess()
{
    // End of input lets a child that reads it finish by itself before the group is killed.
    if (inputFd >= 0)
        close(inputFd);
    if (pid > 0)
    {
        waitForExit(10000);
        kill(-pid, SIGKILL); // the group: helpers the child left behind
        if (!exited)
            waitForExit(5000);
    }
    // Joining comes after the kill because the reader runs until every holder of the output pipe,
    // helpers included, has closed it.
    if (reader.joinable())
        reader.join();
}

// On a timeout the destructor still gives the child up to 10 s more before killing its group.
int runToEnd(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
             int timeoutMs)
{
    SpawnedProcess process;
    if (!process.start(arguments, variables))
        return -1;
    return process.waitForExit(timeoutMs);
}
