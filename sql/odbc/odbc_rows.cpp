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
      session_->CountFetch();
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

bool OdbcRows::ReadLong(int i, std::string& bytes) const {
  SQLHSTMT stmt = prepared_.stmt.get();
  const SQLSMALLINT cType = prepared_.columns[static_cast<std::size_t>(i)].cType;
  bytes.clear();
  // In a block of one row that row is the current one: MariaDB's driver
  // positions another row than the one named (SQLSetPos).
  if (prepared_.blockRows > 1 &&
      !SQL_SUCCEEDED(SQLSetPos(stmt, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
    return false;
  }
  const std::size_t terminator = cType == SQL_C_WCHAR ? sizeof(char16_t) : 1;
  alignas(char16_t) char piece[4096];
  for (bool first = true;; first = false) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), cType, piece, sizeof piece, &indicator);
    // Nothing at all of a value known longer than its element: the driver
    // cannot read it again, never an empty text.
    if (rc == SQL_NO_DATA) return !first;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (indicator == SQL_NULL_DATA) return true;
    std::size_t got = sizeof piece - terminator;
    if (rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) < got) {
      got = static_cast<std::size_t>(indicator);
    }
    bytes.append(piece, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

namespace {

// Text as the driver gave it in `form` into the program's Windows-1252;
// false when a character has none there (shown in a printable form).
bool Decode(TextForm form, std::string_view bytes, std::string& out) {
  switch (form) {
    case TextForm::kWin1252:
      out.assign(bytes);
      return true;
    case TextForm::kUtf8:
      if (IsAscii(bytes)) {
        out.assign(bytes);
        return true;
      }
      return Utf8ToWin1252(bytes, out);
    case TextForm::kWide: {
      std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
      std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
      return Utf16ToWin1252(units, out);
    }
  }
  return false;
}

}  // namespace

SqlValue OdbcRows::Column(int i) const {
  SqlValue value;
  if (!inBlock_ || i < 0 || i >= ColumnCount()) return value;
  const auto at = static_cast<std::size_t>(i);
  const BoundColumn& column = prepared_.columns[at];
  const SQLLEN indicator = column.indicators[row_];
  if (indicator == SQL_NULL_DATA) return value;
  const char* element = column.buffer.get() + static_cast<std::size_t>(column.width) * row_;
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
      if (column.kind == SqlValue::Kind::Text) break;  // narrow text, below
      // A decimal number: an integer when it has no fraction, else a real.
      const std::size_t limit = static_cast<std::size_t>(column.width) - 1;
      if (indicator >= 0 && static_cast<std::size_t>(indicator) <= limit) {
        held.assign(element, static_cast<std::size_t>(indicator));
      } else {
        // More digits than the element holds: read whole, never cut.
        if (!ReadLong(i, held)) {
          // The driver cannot read it again: a value the program cannot
          // hold, costing its own row, never a number of its first digits.
          held = "<number beyond " + std::to_string(limit) + " characters>";
          value.kind = SqlValue::Kind::Text;
          value.text = held;
          value.unrepresentable = true;
          return value;
        }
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
  // Text: whole in its element, or longer and read on its own.
  const std::size_t unit = column.cType == SQL_C_WCHAR ? sizeof(char16_t) : 1;
  const auto room = static_cast<std::size_t>(column.width) - unit;
  value.kind = SqlValue::Kind::Text;
  std::string_view bytes(element, room);
  std::string longer;
  bool cut = false;
  if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= room) {
    bytes = bytes.substr(0, static_cast<std::size_t>(indicator));
  } else if (ReadLong(i, longer)) {
    bytes = longer;
  } else {
    cut = true;  // the driver cannot read it again: what the element holds, marked
  }
  value.padded = column.padded;
  if (longer.empty() && !cut &&
      (column.form == TextForm::kWin1252 || (column.form == TextForm::kUtf8 && IsAscii(bytes)))) {
    // The program's bytes already, in the block until the next fetch.
    value.text = bytes;
    return value;
  }
  value.unrepresentable = !Decode(column.form, bytes, held) || cut;
  value.text = held;
  return value;
}

}  // namespace zx::odbc
