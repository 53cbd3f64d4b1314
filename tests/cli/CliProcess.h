#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

extern char **environ;

// quillon-cli (or any program) as a child process with its standard output and error read
// through pipes; every wait is bounded and ends as soon as its condition holds.
class CliProcess {
public:
    using Clock = std::chrono::steady_clock;

    explicit CliProcess(const std::vector<std::string> &argv) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
        if (err_ >= 0) {
            close(err_);
        }
    }
    CliProcess(const CliProcess &) = delete;
    CliProcess &operator=(const CliProcess &) = delete;

    bool started() const { return pid_ > 0; }
    const std::string &out() const { return outText_; }
    const std::string &err() const { return errText_; }

    // Reads until standard output holds `text` (true) or `limit` passes or the output ends.
    bool waitForOutput(const std::string &text, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (outText_.find(text) == std::string::npos) {
            if (!readSome(deadline)) {
                return outText_.find(text) != std::string::npos;
            }
        }
        return true;
    }
    // Reads until standard output matches `pattern` somewhere, or `limit` passes.
    bool waitForPattern(const std::regex &pattern, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!std::regex_search(outText_, pattern)) {
            if (!readSome(deadline)) {
                return std::regex_search(outText_, pattern);
            }
        }
        return true;
    }
    // Reads both streams to their end and returns the exit code; -1 when it did not end in time.
    int finish(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (out_ >= 0 || err_ >= 0) {
            if (!readSome(deadline) && Clock::now() >= deadline) {
                return -1;
            }
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void interrupt() {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
        }
    }

private:
    // One poll of both pipes until the deadline; false at the deadline or when both ended.
    bool readSome(Clock::time_point deadline) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || (out_ < 0 && err_ < 0)) {
            return false;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        drain(out_, fds[0].revents, outText_);
        drain(err_, fds[1].revents, errText_);
        return true;
    }
    static void drain(int &fd, short events, std::string &text) {
        if (fd < 0 || events == 0) {
            return;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
};

// A program run to its end: exit code (-1 when it did not start or end within the limit) and
// what it printed.
struct CliResult {
    int code;
    std::string out;
    std::string err;
};

inline CliResult runToEnd(const std::vector<std::string> &argv, std::chrono::milliseconds limit) {
    CliProcess process(argv);
    if (!process.started()) {
        return {-1, {}, {}};
    }
    const int code = process.finish(limit);
    return {code, process.out(), process.err()};
}
