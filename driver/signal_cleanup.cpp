#include "driver/signal_cleanup.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

namespace zx {

namespace {

// The temporary files that exist now: a run of many jobs has one per job in
// progress. The paths are kept in fixed buffers because the handler may
// only make async-signal-safe calls; a slot's flag says it holds a path.
constexpr std::size_t kSlots = kMaxWatchedTempFiles;
std::array<std::array<char, 4096>, kSlots> signalTempPaths{};
std::array<std::atomic<int>, kSlots> signalTempSet{};

// What SIGBUS means here: a page of a file read through a memory map (the
// embedded database) could not be read, because the file was cut short
// under the run or the disk failed.
constexpr char kBusReason[] =
    "zeprink: Signal SIGBUS: Datenbankdatei waehrend des Laufs gekuerzt oder nicht lesbar; "
    "Lauf abgebrochen, die alte Datei bleibt\n";

// Set by the handler: the process is ending, no further temporary file is
// created. Counted: the threads between watching a name and knowing whether
// the file of it was created. The handler waits for them (each is one
// open() away) so that it removes what they create.
std::atomic<int> ending{0};
std::atomic<int> creating{0};

// The signals the handler ends the process for; SIGBUS is not among them
// while a file is created, as it comes from the thread's own memory access.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signalNumber);
  return set;
}

// The thread's signal mask from before its file creation, restored after.
thread_local sigset_t maskBeforeCreate;

void RemoveTempsAndEnd(int signalNumber) {
  ending.store(1);
  // A thread creating a file has those signals blocked, so the handler
  // never runs on it while it is counted; a bound keeps a hung file system
  // from holding the end of the process.
  const struct timespec tick = {0, 1000000};
  for (int waited = 0; creating.load() != 0 && waited < 2000; ++waited) ::nanosleep(&tick, nullptr);
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (signalTempSet[i].load() != 0) ::unlink(signalTempPaths[i].data());
  }
  if (signalNumber == SIGBUS) {
    const ssize_t written = ::write(STDERR_FILENO, kBusReason, sizeof kBusReason - 1);
    (void)written;
  }
  // SA_RESETHAND has restored the default action: the signal ends the
  // process as soon as the handler returns.
  ::raise(signalNumber);
}

class SignalWatcher final : public TempFileWatcher {
 public:
  int Watch(const std::string& path) override {
    // Until Created, a signal that ends the process is handled on another
    // thread (or after Created on this one), which waits for the file.
    const sigset_t blocked = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &blocked, &maskBeforeCreate);
    creating.fetch_add(1);
    if (ending.load() != 0) {
      // The handler runs on another thread and ends the process: the file
      // is not created.
      creating.fetch_sub(1);
      for (;;) ::pause();
    }
    // A path the buffers cannot hold stays behind as after SIGKILL.
    if (path.size() >= signalTempPaths[0].size()) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (signalTempSet[i].load() != 0) continue;
      std::memcpy(signalTempPaths[i].data(), path.c_str(), path.size() + 1);
      InstallHandlers();
      signalTempSet[i].store(1);
      return static_cast<int>(i);
    }
    return -1;
  }

  void Created() override {
    creating.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &maskBeforeCreate, nullptr);
  }

  void Unwatch(int watch) override {
    if (watch < 0 || static_cast<std::size_t>(watch) >= kSlots) return;
    signalTempSet[static_cast<std::size_t>(watch)].store(0);
  }

 private:
  void InstallHandlers() {
    if (installed_) return;
    installed_ = true;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGBUS}) {
      struct sigaction current {};
      // A signal the caller ignores (nohup) stays ignored.
      if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = RemoveTempsAndEnd;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signalNumber, &action, nullptr);
    }
  }

  std::mutex mutex_;
  bool installed_ = false;
};

}  // namespace

TempFileWatcher& SignalTempFileWatcher() {
  static SignalWatcher watcher;
  return watcher;
}

}  // namespace zx
