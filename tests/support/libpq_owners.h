// Owners of the libpq handles of the tests and the benchmark (creating,
// filling and checking their databases): they link libpq and call it
// directly, while the backend's owners (sql/postgres/pg_handles.h) call the
// library it loads.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace zx::test {

struct PqFinish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PqClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PqConn = std::unique_ptr<PGconn, PqFinish>;
using PqResult = std::unique_ptr<PGresult, PqClear>;

}  // namespace zx::test
