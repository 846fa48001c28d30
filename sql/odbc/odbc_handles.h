// Owners of the ODBC handles: an environment, a connection and a statement
// are freed exactly once, on every path, the statements before their
// connection and the connection before its environment (the order of the
// members that hold them).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <utility>

namespace zx::odbc {

// One ODBC handle of type `Type` (SQL_HANDLE_ENV, _DBC or _STMT).
template <SQLSMALLINT Type>
class Handle {
 public:
  Handle() = default;
  explicit Handle(SQLHANDLE handle) : handle_(handle) {}
  ~Handle() { Reset(); }
  // A connection moves with its state: one that is connected is still
  // disconnected before it is freed.
  Handle(Handle&& other) noexcept
      : handle_(std::exchange(other.handle_, SQLHANDLE{})), connected_(std::exchange(other.connected_, false)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, SQLHANDLE{});
      connected_ = std::exchange(other.connected_, false);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

  // Allocates a handle of this type under `parent` (SQL_NULL_HANDLE for an
  // environment); false when the driver manager refuses.
  bool Allocate(SQLHANDLE parent) {
    Reset();
    SQLHANDLE handle = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(Type, parent, &handle))) return false;
    handle_ = handle;
    return true;
  }

  void Reset() {
    if (handle_ == SQL_NULL_HANDLE) return;
    if constexpr (Type == SQL_HANDLE_DBC) {
      // A session never commits: whatever its transaction holds is rolled
      // back (it wrote nothing), so that the disconnect is not refused for
      // an open transaction.
      if (connected_) {
        SQLEndTran(SQL_HANDLE_DBC, handle_, SQL_ROLLBACK);
        SQLDisconnect(handle_);
      }
    }
    SQLFreeHandle(Type, handle_);
    handle_ = SQL_NULL_HANDLE;
    connected_ = false;
  }

  // A connection handle whose SQLDriverConnect succeeded: disconnected
  // before it is freed.
  void SetConnected() { connected_ = true; }

 private:
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

}  // namespace zx::odbc
