// A turn handed between two threads many times, through its pipe and,
// where the process has no descriptor left for one, through its semaphore:
// each thread runs only in its turns, and neither waits for ever.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/thread.h"

namespace zx::test {
namespace {

// Hands the turn back and forth `rounds` times; true when the two threads
// alternated every time.
bool PingPong(int rounds) {
  Turn ping;
  Turn pong;
  int shared = 0;  // written in turns only
  bool alternated = true;
  Thread other;
  if (!other.Start([&] {
        for (int i = 0; i < rounds; ++i) {
          ping.Take();
          if (shared != 2 * i + 1) alternated = false;
          ++shared;
          pong.Give();
        }
      })) {
    return false;
  }
  for (int i = 0; i < rounds; ++i) {
    if (shared != 2 * i) alternated = false;
    ++shared;
    ping.Give();
    pong.Take();
  }
  other.Join();
  return alternated && shared == 2 * rounds;
}

TEST(Turn, HandsTheTurnBackAndForthThroughAPipeOrASemaphore) {
  EXPECT_TRUE(PingPong(20000));

  // In a child whose descriptors are all taken: no pipe can be made.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int lowestFree = dup(0);
    if (lowestFree < 0) _exit(3);
    close(lowestFree);
    const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
    int ends[2];
    if (pipe(ends) == 0) _exit(5);  // the limit did not take
    _exit(PingPong(20000) ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zx::test
