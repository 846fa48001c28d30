#include "base/thread.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

namespace zx {

namespace {

void* RunBody(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

bool Thread::Start(std::function<void()> body, std::size_t stackBytes) {
  if (started_) {
    errno = EINVAL;
    return false;
  }
  std::unique_ptr<std::function<void()>> owned(new (std::nothrow) std::function<void()>(std::move(body)));
  if (owned == nullptr) {
    errno = ENOMEM;
    return false;
  }
  pthread_attr_t attributes;
  int error = ::pthread_attr_init(&attributes);
  if (error == 0) {
    error = ::pthread_attr_setstacksize(
        &attributes, std::max(stackBytes, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    if (error == 0) error = ::pthread_create(&handle_, &attributes, RunBody, owned.get());
    ::pthread_attr_destroy(&attributes);
  }
  if (error != 0) {
    errno = error;
    return false;
  }
  owned.release();  // the thread owns it now
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  ::pthread_join(handle_, nullptr);
  started_ = false;
}

Turn::Turn() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;  // the semaphore serves
  // Two descriptors a turn: the turns take at most a quarter of the
  // process's descriptors (the lowest free one is the next a pipe gets),
  // the rest stay for the files of the jobs they serve.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(ends[1]) >= limit.rlim_cur / 4) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  read_ = ends[0];
  write_ = ends[1];
}

Turn::~Turn() {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
}

// At most one byte is ever in the pipe, and both its ends stay open while
// the turn exists: a write fails only when a signal interrupts it.
void Turn::Give() {
  if (write_ < 0) {
    fallback_.release();
    return;
  }
  const char token = 1;
  while (::write(write_, &token, 1) != 1 && errno == EINTR) {
  }
}

void Turn::Take() {
  if (read_ < 0) {
    fallback_.acquire();
    return;
  }
  char token = 0;
  while (::read(read_, &token, 1) != 1 && errno == EINTR) {
  }
}

}  // namespace zx
