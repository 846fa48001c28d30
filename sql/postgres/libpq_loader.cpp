#include "sql/postgres/libpq_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#ifndef ZEPRINK_LIBPQ_SONAME
#define ZEPRINK_LIBPQ_SONAME "libpq.so.5"
#endif

namespace zx::pg {

namespace {

// Written once, under the once flag, before any caller can see it.
LibpqFunctions gFunctions;
std::string gFailure;
std::once_flag gLoaded;

void Load() {
  // ZEPRINK_LIBPQ names another file (a libpq outside the loader's path).
  const char* file = std::getenv("ZEPRINK_LIBPQ");
  if (file == nullptr || *file == '\0') file = ZEPRINK_LIBPQ_SONAME;
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    gFailure = "the PostgreSQL client library cannot be loaded: ";
    gFailure += reason != nullptr ? reason : file;
    return;
  }
  LibpqFunctions functions;
  bool complete = true;
#define ZX_LIBPQ_RESOLVE(name)                                                        \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));        \
  if (functions.name == nullptr && complete) {                                        \
    complete = false;                                                                 \
    gFailure = std::string("the PostgreSQL client library ") + file + " lacks " #name; \
  }
  ZX_LIBPQ_FUNCTIONS(ZX_LIBPQ_RESOLVE)
#undef ZX_LIBPQ_RESOLVE
  if (!complete) {
    dlclose(library);
    return;
  }
  // Kept loaded until the process ends: results and connections may live
  // in any object until then.
  gFunctions = functions;
}

}  // namespace

bool LoadLibpq(std::string& message) {
  std::call_once(gLoaded, Load);
  if (gFailure.empty()) return true;
  message = gFailure;
  return false;
}

const LibpqFunctions& Libpq() { return gFunctions; }

}  // namespace zx::pg
