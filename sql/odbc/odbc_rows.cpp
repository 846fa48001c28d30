#include "sql/odbc/odbc_rows.h"

#include <sqlucode.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "base/win1252.h"

namespace zx::odbc {

OdbcRows::OdbcRows(std::shared_ptr<Session> session, Prepared& prepared)
    : session_(std::move(session)), prepared_(prepared), values_(prepared.columns.size()) {
  prepared_.busy = true;
  prepared_.fetched = 0;
}

OdbcRows::~OdbcRows() {
  // Closes the cursor: the statement is ready for its next run.
  SQLFreeStmt(prepared_.stmt.get(), SQL_CLOSE);
  prepared_.busy = false;
}

int32_t OdbcRows::Fail(int32_t code) {
  failed_ = code;
  failedMessage_ = session_->LastMessage();
  inBlock_ = false;
  return failed_;
}

int32_t OdbcRows::Next() {
  if (failed_ != sqlcode::kOk) return failed_;
  // Once the session has broken, the rows still held here end too: a
  // writer must not go on as if it had read them all.
  if (session_->Broken()) return Fail(session_->NotConnected());
  while (true) {
    if (inBlock_ && row_ + 1 < prepared_.fetched) {
      ++row_;
    } else {
      if (ended_) return sqlcode::kNoData;
      session_->CountRoundTrip();
      const SQLRETURN rc = SQLFetch(prepared_.stmt.get());
      if (rc == SQL_NO_DATA) {
        ended_ = true;
        inBlock_ = false;
        return sqlcode::kNoData;
      }
      if (!SQL_SUCCEEDED(rc)) {
        return Fail(session_->Failure(SQL_HANDLE_STMT, prepared_.stmt.get()));
      }
      if (prepared_.fetched == 0) {
        ended_ = true;
        return sqlcode::kNoData;
      }
      inBlock_ = true;
      row_ = 0;
    }
    const SQLUSMALLINT status = prepared_.rowStatus[row_];
    if (status == SQL_ROW_ERROR) {
      return Fail(session_->Failure(SQL_HANDLE_STMT, prepared_.stmt.get()));
    }
    if (status != SQL_ROW_NOROW) return sqlcode::kOk;
  }
}

bool OdbcRows::ReadLong(int i, std::u16string& text) const {
  SQLHSTMT stmt = prepared_.stmt.get();
  text.clear();
  if (!SQL_SUCCEEDED(SQLSetPos(stmt, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
    return false;
  }
  char16_t piece[2048];
  while (true) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, piece,
                                    sizeof piece, &indicator);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (indicator == SQL_NULL_DATA) return true;
    std::size_t bytes = sizeof piece - sizeof(char16_t);
    if (rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) < bytes) {
      bytes = static_cast<std::size_t>(indicator);
    }
    text.append(piece, bytes / sizeof(char16_t));
    if (rc == SQL_SUCCESS) return true;
  }
}

SqlValue OdbcRows::Column(int i) const {
  SqlValue value;
  if (!inBlock_ || i < 0 || i >= ColumnCount()) return value;
  const auto at = static_cast<std::size_t>(i);
  const BoundColumn& column = prepared_.columns[at];
  const SQLLEN indicator = column.indicators[row_];
  if (indicator == SQL_NULL_DATA) return value;
  const char* element = column.buffer.data() + static_cast<std::size_t>(column.width) * row_;
  std::string& held = values_[at];
  switch (column.cType) {
    case SQL_C_SBIGINT:
      value.kind = SqlValue::Kind::Integer;
      std::memcpy(&value.integer, element, sizeof value.integer);
      return value;
    case SQL_C_DOUBLE:
      value.kind = SqlValue::Kind::Real;
      std::memcpy(&value.real, element, sizeof value.real);
      return value;
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, element, sizeof stamp);
      char text[32];
      const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u",
                                        static_cast<int>(stamp.year), stamp.month, stamp.day,
                                        stamp.hour, stamp.minute, stamp.second);
      held.assign(text, length > 0 ? static_cast<std::size_t>(length) : 0);
      value.kind = SqlValue::Kind::Text;
      value.text = held;
      return value;
    }
    case SQL_C_CHAR: {
      // A decimal number: an integer when it has no fraction, else a real.
      const std::size_t limit = static_cast<std::size_t>(column.width) - 1;
      if (indicator >= 0 && static_cast<std::size_t>(indicator) <= limit) {
        held.assign(element, static_cast<std::size_t>(indicator));
      } else {
        // More digits than the element holds: read whole, never cut.
        std::u16string digits;
        if (!ReadLong(i, digits)) {
          // The driver cannot read it again: a value the program cannot
          // hold, costing its own row, never a number of its first digits.
          held = "<number beyond " + std::to_string(limit) + " characters>";
          value.kind = SqlValue::Kind::Text;
          value.text = held;
          value.unrepresentable = true;
          return value;
        }
        Utf16ToWin1252(digits, held);
      }
      const char* end = held.data() + held.size();
      const auto integer = std::from_chars(held.data(), end, value.integer);
      if (integer.ec == std::errc() && integer.ptr == end) {
        value.kind = SqlValue::Kind::Integer;
        return value;
      }
      const auto real = std::from_chars(held.data(), end, value.real);
      if (real.ptr == end && (real.ec == std::errc() || real.ec == std::errc::result_out_of_range)) {
        value.kind = SqlValue::Kind::Real;
        return value;
      }
      value.kind = SqlValue::Kind::Text;
      value.text = held;
      return value;
    }
    default:
      break;
  }
  // Wide text: whole in its element, or longer and read on its own.
  const auto room = static_cast<std::size_t>(column.width) - sizeof(char16_t);
  std::u16string text;
  if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room) {
    if (!ReadLong(i, text)) {
      // The driver cannot read it again: what the element holds, marked.
      text.resize(room / sizeof(char16_t));
      std::memcpy(text.data(), element, text.size() * sizeof(char16_t));
      value.unrepresentable = true;
    }
  } else {
    text.resize(static_cast<std::size_t>(indicator) / sizeof(char16_t));
    std::memcpy(text.data(), element, text.size() * sizeof(char16_t));
  }
  value.kind = SqlValue::Kind::Text;
  value.unrepresentable = !Utf16ToWin1252(text, held) || value.unrepresentable;
  value.text = held;
  return value;
}

}  // namespace zx::odbc
