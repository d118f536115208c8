/*
 * Runs a program to completion with a timeout and captures its results. Run spawns the child with
 * stdout and stderr on pipes, stdin on /dev/null, and an environment built from the parent's with
 * AEnv entries replacing same-named ones. Drain reads both pipes until they close, optionally
 * streaming stdout to a sink. WaitExit then reaps the child and records peak memory and CPU time.
 * If the deadline passes in either step, the child is killed with SIGKILL and the result is marked
 * TimedOut.
 */
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into AStrings, so those strings must outlive the result and must not be
// resized. This is why Run passes its own copies.
std::vector<char*> CStrings(std::vector<std::string>& AStrings) {
  std::vector<char*> result;
  for (std::string& s : AStrings)
    result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Clamps to 0 once the deadline has passed, which both callers use as the timeout test.
int MsLeft(Clock::time_point ADeadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Reads both pipes until both are closed or the deadline passes; closes
// them in either case.
bool Drain(int AOut, int AErr, ProgramResult& AResult, const TOutputSink& AOnOut,
           Clock::time_point ADeadline) {
  int fds[2] = {AOut, AErr};
  std::string* into[2] = {&AResult.Out, &AResult.Err};
  std::vector<char> buffer(256 * 1024);
  // Both pipes are polled together, so a child that fills one pipe while the other is being waited
  // on does not stall.
  while (fds[0] >= 0 || fds[1] >= 0) {
    if (MsLeft(ADeadline) == 0) {
      for (int fd : fds) {
        if (fd >= 0) close(fd);
      }
      return false;
    }
    pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(polls, 2, MsLeft(ADeadline)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polls[i].revents == 0) continue;
      const ssize_t n = read(fds[i], buffer.data(), buffer.size());
      // With a sink, stdout bytes go to it instead of Out; stderr is always collected into Err.
      if (n > 0 && i == 0 && AOnOut) {
        AOnOut(buffer.data(), size_t(n));
      } else if (n > 0) {
        into[i]->append(buffer.data(), size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  return true;
}

// True when AEntry ("NAME=value") names a variable that AEnv sets.
bool Overridden(const std::string& AEntry, const std::vector<std::string>& AEnv) {
  // The name keeps its '=', so "PATH=/bin" gives "PATH=" and does not match "PATHX=1". An entry
  // without '=' gives find npos, npos + 1 is 0, and the name is empty, which every AEnv entry
  // starts with.
  const std::string name = AEntry.substr(0, AEntry.find('=') + 1);
  for (const std::string& e : AEnv) {
    if (e.starts_with(name)) return true;
  }
  return false;
}

// Waits for the end of APid until the deadline; its resource use goes into
// AResult.
bool WaitExit(pid_t APid, int& AStatus, ProgramResult& AResult, Clock::time_point ADeadline) {
  for (;;) {
    rusage usage{};
    // Polls with WNOHANG every 10 ms, because a blocking wait would ignore the deadline.
    const pid_t done = wait4(APid, &AStatus, WNOHANG, &usage);
    if (done == APid) {
      AResult.PeakKb = usage.ru_maxrss;
      // User plus system time. For example, 1 s 200000 us user and 0 s 300000 us system give 1.5.
      AResult.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      return true;
    }
    if (done < 0 && errno != EINTR) return false;
    if (MsLeft(ADeadline) == 0) return false;
    usleep(10000);
  }
}

ProgramResult Run(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv,
                  const TOutputSink& AOnOut, int ATimeoutMs);

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& AArgs,
                         const std::vector<std::string>& AEnv, int ATimeoutMs) {
  return Run(AArgs, AEnv, nullptr, ATimeoutMs);
}

ProgramResult RunProgramPiped(const std::vector<std::string>& AArgs, const TOutputSink& AOnOut,
                              int ATimeoutMs) {
  return Run(AArgs, {}, AOnOut, ATimeoutMs);
}

namespace {

ProgramResult Run(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv,
                  const TOutputSink& AOnOut, int ATimeoutMs) {
  ProgramResult result;
  int outPipe[2];
  int errPipe[2];
  // Both pipes are close-on-exec, so the child keeps only the copies dup2 places on descriptors 1
  // and 2.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> args = AArgs;
  std::vector<std::string> env;
  // Parent variables are kept unless AEnv names them, and the AEnv entries are appended after
  // them.
  for (char** e = environ; *e != nullptr; ++e) {
    if (!Overridden(*e, AEnv)) env.emplace_back(*e);
  }
  env.insert(env.end(), AEnv.begin(), AEnv.end());
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends so that Drain sees end of file once the child and its
  // descendants have closed theirs.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.Err = std::string("cannot start ") + argv[0] + ": " + strerror(spawned);
    return result;
  }

  const auto deadline = Clock::now() + std::chrono::milliseconds(ATimeoutMs);
  const bool drained = Drain(outPipe[0], errPipe[0], result, AOnOut, deadline);
  int status = 0;
  // Killing and reaping before returning leaves no zombie. Status is then left as it was, with
  // TimedOut set.
  if (!drained || !WaitExit(pid, status, result, deadline)) {
    result.TimedOut = true;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
  }
  // A child ended by a signal leaves Status unchanged.
  if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
  return result;
}

}  // namespace
