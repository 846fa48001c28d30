// libpq, loaded when the program first reaches a PostgreSQL server. The
// program does not link it: a run on the embedded database never maps it
// and the libraries it brings (Kerberos, LDAP, TLS), which cost a run about
// as much time as its whole start otherwise. Every libpq function the
// backend calls is in the table below, and the backend calls them only
// through it.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace zx::pg {

#define ZX_LIBPQ_FUNCTIONS(X)                                                                            \
  X(PQclear) X(PQconnectPoll) X(PQconnectStartParams) X(PQconninfo) X(PQconninfoFree) X(PQconsumeInput) \
  X(PQenterPipelineMode) X(PQerrorMessage) X(PQexec) X(PQexitPipelineMode) X(PQfinish) X(PQflush)       \
  X(PQftype) X(PQgetisnull) X(PQgetlength) X(PQgetResult) X(PQgetvalue) X(PQisBusy) X(PQlibVersion)     \
  X(PQnfields) X(PQntuples) X(PQparameterStatus) X(PQpipelineSync) X(PQresultErrorField)               \
  X(PQresultMemorySize) X(PQresultStatus) X(PQsendPrepare) X(PQsendQuery) X(PQsendQueryPrepared)       \
  X(PQsetClientEncoding) X(PQsetErrorVerbosity) X(PQsetNoticeProcessor) X(PQsetnonblocking)            \
  X(PQsocket) X(PQstatus) X(PQtransactionStatus)

struct LibpqFunctions {
#define ZX_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  ZX_LIBPQ_FUNCTIONS(ZX_LIBPQ_POINTER)
#undef ZX_LIBPQ_POINTER
};

// Loads libpq once per process (later calls give the first one's result).
// True, or false with the loader's words in `message`: the library is not
// installed, or it lacks a function the backend calls.
bool LoadLibpq(std::string& message);

// The functions, after LoadLibpq returned true: every path to a libpq call
// starts at a connection, which loads the library first.
const LibpqFunctions& Libpq();

}  // namespace zx::pg
