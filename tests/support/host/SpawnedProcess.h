#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A child process in a process group of its own, with its standard input and
// output connected to this one: lines written to it and lines read from it,
// the latter collected by a reader thread. It starts with SIGPIPE at its
// default action and unblocked, as a host process does, whatever this process
// does about it. Destruction closes its input, waits briefly, then ends the
// whole group (so helpers that the child started, such as the browser's, end
// with it).
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    ~SpawnedProcess();

    // Starts arguments[0] with the current environment plus the given
    // variables; false when it cannot be started.
    bool start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables = {});

    void writeLine(const std::string& line);

    // Waits until an output line (since the start) matches; returns it, or an
    // empty string after timeoutMs or once the output has ended without one.
    // Each line is matched at most once, so a later wait sees only newer lines.
    std::string waitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs);

    // Every output line so far.
    std::vector<std::string> lines() const;

    // Waits for the exit: its exit code, or -1 after timeoutMs (it keeps running).
    int waitForExit(int timeoutMs);

    // Asks the whole group to end (SIGTERM) and waits briefly for the child.
    void terminate();

    // The child's process id; -1 before a successful start.
    int processId() const { return pid; }

    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

private:
    int pid = -1;
    int inputFd = -1;
    int exitCode = -1;
    bool exited = false;
    std::thread reader;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> output;
    size_t matchedUpTo = 0;
    bool outputEnded = false;
};

// Runs a program to its end with the given extra variables; its exit code, or -1.
int runToEnd(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
             int timeoutMs);
