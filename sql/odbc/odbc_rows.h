// The rows of one query of the ODBC backend, fetched in blocks into the
// statement's bound buffers, with each value decoded into the values the
// session converts: text from UTF-16 into the program's Windows-1252 (a
// value with a character Windows-1252 cannot represent given marked, as
// unrepresentable), dates as 'YYYY-MM-DD HH:MM:SS'.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/odbc/odbc_session.h"
#include "sql/sql_backend.h"

namespace zx::odbc {

class OdbcRows final : public SqlRows {
 public:
  // `prepared` has been executed and is busy until this object goes.
  OdbcRows(std::shared_ptr<Session> session, Prepared& prepared);
  ~OdbcRows() override;
  OdbcRows(const OdbcRows&) = delete;
  OdbcRows& operator=(const OdbcRows&) = delete;

  int32_t Next() override;
  int ColumnCount() const override { return static_cast<int>(prepared_.columns.size()); }
  SqlValue Column(int i) const override;
  std::string Message() const override { return failed_ != sqlcode::kOk ? failedMessage_ : session_->LastMessage(); }

  // Rows the current block holds.
  SQLULEN BlockRows() const { return prepared_.fetched; }

 private:
  // A value longer than its bound element, read whole on its own as its
  // column is bound (`bytes`: for wide text its UTF-16 units).
  bool ReadLong(int i, std::string& bytes) const;
  int32_t Fail(int32_t code);

  std::shared_ptr<Session> session_;
  Prepared& prepared_;
  SQLULEN row_ = 0;
  bool inBlock_ = false;
  bool ended_ = false;
  int32_t failed_ = sqlcode::kOk;
  std::string failedMessage_;
  // Per column, the current row's value in the program's form.
  mutable std::vector<std::string> values_;
};

}  // namespace zx::odbc
