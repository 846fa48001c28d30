/*
 * The session's work on one ODBC connection: statements kept per Oracle text and prepared once,
 * executed with their inputs bound as 64-bit integers or UTF-16 text, their result columns
 * described and bound for block fetches in buffers sized from each column's SQL type, and
 * statements of the session's own run directly. Driver failures go through Failure, which reads
 * the diagnostic records into the last message, maps them to an Oracle code and marks the session
 * broken when the connection is gone. Statement comes before Execute, which describes the columns
 * on a statement's first run and rebinds them when a run asks for more block rows than the buffers
 * were bound for.
 */
#include "sql/odbc/odbc_session.h"

#include <sqlucode.h>

#include <algorithm>

#include "base/win1252.h"
#include "sql/odbc/odbc_errors.h"
#include "sql/odbc/odbc_text.h"
#include "sql/postgres/pg_errors.h"

namespace zx::odbc {

namespace {

// The characters of a declared size that an element holds whole where the
// driver cannot read a longer value of any row but a block's first.
constexpr SQLULEN kWholeTextChars = 4000;

// How a column of SQL type `type` is bound: its C type, the kind of value
// it gives and the bytes of one element. `whole`: an element holds every
// value of the column's declared size, where that is known and not beyond
// kWholeTextChars.
BoundColumn BindingOf(SQLSMALLINT type, SQLULEN size, TextForm form, bool whole) {
  BoundColumn column;
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
      // Every integer type, BIT included, shares one 8-byte element read as a signed 64-bit value.
      column.cType = SQL_C_SBIGINT;
      column.kind = SqlValue::Kind::Integer;
      column.width = sizeof(int64_t);
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      column.cType = SQL_C_DOUBLE;
      column.kind = SqlValue::Kind::Real;
      column.width = sizeof(double);
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // As text: an integer when it has no fraction, else a real (as the
      // PostgreSQL backend reads its numeric).
      // Digits, sign, point and terminator; beyond 47 digits read on their
      // own, or held whole.
      column.cType = SQL_C_CHAR;
      column.kind = SqlValue::Kind::Integer;
      // Only where elements hold whole values and the declared size is known and within 4000
      // digits is the element sized to the size. NUMERIC(100) then gets 103 bytes, and NUMERIC(10)
      // the floor of 48. Otherwise it is 48 bytes (47 characters and a terminator), and OdbcRows
      // reads a longer number on its own.
      column.mayBeLonger = !(whole && size > 0 && size <= kWholeTextChars);
      column.width = column.mayBeLonger ? 48 : static_cast<SQLLEN>(std::max<SQLULEN>(size + 3, 48));
      break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
      column.cType = SQL_C_TYPE_TIMESTAMP;
      column.kind = SqlValue::Kind::Text;
      column.width = sizeof(SQL_TIMESTAMP_STRUCT);
      break;
    default: {
      // A declared size counts only when it is positive and within 4000 characters (whole) or 512
      // (four times kBoundTextChars). PostgreSQL's text, with size 0, is bound for 128 characters.
      const bool known = size > 0 && size <= (whole ? kWholeTextChars : 4 * kBoundTextChars);
      const SQLULEN chars = known ? size : kBoundTextChars;
      column.cType = form == TextForm::kWide ? SQL_C_WCHAR : SQL_C_CHAR;
      column.kind = SqlValue::Kind::Text;
      column.form = form;
      // Without `whole` the element is sized in SQLWCHAR units even for narrow text. With it, the
      // size follows the form: VARCHAR(50) is 51 bytes in Windows-1252, 201 in UTF-8, or 101
      // SQLWCHAR units when wide.
      SQLULEN bytes = (chars + 1) * sizeof(SQLWCHAR);
      if (whole) {
        // A character is one byte, up to four of UTF-8 or two UTF-16 units.
        bytes = form == TextForm::kWin1252 ? chars + 1
                : form == TextForm::kUtf8  ? 4 * chars + 1
                                           : (2 * chars + 1) * sizeof(SQLWCHAR);
      }
      column.width = static_cast<SQLLEN>(bytes);
      column.mayBeLonger = !(whole && known);
      break;
    }
  }
  return column;
}

}  // namespace

// The code is PostgreSQL's not-connected code whatever the engine. The message names the first
// failure that broke the session.
int32_t Session::NotConnected() {
  lastMessage_ = "the connection to the database is broken";
  if (!brokenBy_.empty()) lastMessage_ += ": " + brokenBy_;
  return pgcode::kNotConnected;
}

int32_t Session::Failure(SQLSMALLINT type, SQLHANDLE handle) {
  const std::vector<Diagnostic> records = ReadDiagnostics(type, handle);
  lastMessage_ = MessageOf(records);
  if (lastMessage_.empty()) lastMessage_ = "the driver reported a failure without words";
  // The records are read once, so the message and the code come from the same diagnostics.
  int32_t code = OdbcErrorCode(Cause(records), engine_);
  // A connection the driver has seen go down fails every later call, also
  // where the server's words named another cause.
  SQLUINTEGER dead = SQL_CD_FALSE;
  // The dead-connection attribute is asked only when the mapped code does not already end the
  // connection. If the attribute cannot be read, the mapped code stands.
  if (!EndsConnection(code) &&
      SQL_SUCCEEDED(SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE) {
    code = pgcode::kConnectionLost;
  }
  // Only the first failure that ends the connection is kept in brokenBy_. Later failures change
  // the message but not the cause NotConnected reports.
  if (EndsConnection(code) && !broken_) {
    broken_ = true;
    brokenBy_ = lastMessage_;
  }
  return code;
}

namespace {

// The key of a text among the statements: a stream's text apart from the
// same text run as a statement.
std::string StatementKey(std::string_view oracleText, bool streamKey) {
  // The 0x1f prefix keeps a stream's key apart from the same text run as a plain statement.
  std::string key = streamKey ? std::string(1, '\x1f') : std::string();
  key += oracleText;
  return key;
}

}  // namespace

Prepared* Session::Statement(std::string_view oracleText, int32_t& rc, bool streamKey) {
  rc = sqlcode::kOk;
  const std::string key = StatementKey(oracleText, streamKey);
  auto found = statements_.find(key);
  if (found != statements_.end()) {
    // The first idle statement of the text is reused. When all are busy, a new one is prepared and
    // appended to the same list, so a text holds as many statements as its rows objects were ever
    // open at once.
    for (const std::unique_ptr<Prepared>& candidate : found->second) {
      if (!candidate->busy) return candidate.get();
    }
  }
  auto prepared = std::make_unique<Prepared>();
  std::string text;
  // On any failure below, the new Prepared and its handle go with the unique_ptr, and nothing is
  // added to statements_.
  if (!TranslateForOdbc(engine_, oracleText, serverText_, text, prepared->order, streamKey)) {
    lastMessage_ = "statement text cannot be read";
    rc = sqlcode::kInvalidSql;
    return nullptr;
  }
  if (!prepared->stmt.Allocate(dbc_.get())) {
    rc = Failure(SQL_HANDLE_DBC, dbc_.get());
    return nullptr;
  }
  std::u16string wide = WideOf(text);
  if (!SQL_SUCCEEDED(SQLPrepareW(prepared->stmt.get(), Wide(wide), static_cast<SQLINTEGER>(wide.size())))) {
    rc = Failure(SQL_HANDLE_STMT, prepared->stmt.get());
    return nullptr;
  }
  // Counts successful preparations only.
  ++prepared_;
  std::vector<std::unique_ptr<Prepared>>& list = statements_[key];
  list.push_back(std::move(prepared));
  return list.back().get();
}

int32_t Session::Execute(Prepared& prepared, std::span<const SqlBind> inputs, bool many) {
  SQLHSTMT stmt = prepared.stmt.get();
  const std::size_t count = prepared.order.size();
  // The inputs as the driver reads them during SQLExecute.
  std::vector<int64_t> integers(count);
  std::vector<std::u16string> texts(count);
  std::vector<SQLLEN> indicators(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto input = static_cast<std::size_t>(prepared.order[k]);
    // A `?` whose input index is past `inputs` binds a default SqlBind.
    const SqlBind bind = input < inputs.size() ? inputs[input] : SqlBind{};
    const auto number = static_cast<SQLUSMALLINT>(k + 1);
    SQLRETURN rc = SQL_SUCCESS;
    if (bind.kind == SqlBind::Kind::Integer) {
      integers[k] = bind.integer;
      indicators[k] = 0;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            &integers[k], 0, &indicators[k]);
    } else {
      if (bind.kind == SqlBind::Kind::Text) AppendWin1252AsUtf16(bind.text, texts[k]);
      // A null binds an empty text with SQL_NULL_DATA. The column size is at least 1 and the
      // buffer length 0, so an empty or null text never declares a zero size. "abc" binds 3 units
      // and 6 bytes.
      indicators[k] = bind.kind == SqlBind::Kind::Null
                          ? SQL_NULL_DATA
                          : static_cast<SQLLEN>(texts[k].size() * sizeof(SQLWCHAR));
      const SQLULEN size = std::max<SQLULEN>(texts[k].size(), 1);
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                            Wide(texts[k]), indicators[k] > 0 ? indicators[k] : 0, &indicators[k]);
    }
    if (!SQL_SUCCEEDED(rc)) return Failure(SQL_HANDLE_STMT, stmt);
  }
  ++counters_.roundTrips;
  const SQLRETURN executed = SQLExecute(stmt);
  // SQL_NO_DATA counts as success, as a searched change that touched no row. On failure the cursor
  // is closed so the statement can run again.
  if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
    const int32_t code = Failure(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    return code;
  }
  if (!prepared.described) {
    if (const int32_t rc = Describe(prepared); rc != sqlcode::kOk) {
      SQLFreeStmt(stmt, SQL_CLOSE);
      return rc;
    }
  }
  const SQLULEN wanted = many ? kManyBlockRows : kFewBlockRows;
  // A statement bound for few rows is rebound when a run wants many. One bound for many keeps its
  // buffers for a few-row run.
  if (prepared.boundFor < wanted) {
    if (const int32_t rc = Bind(prepared, many); rc != sqlcode::kOk) {
      SQLFreeStmt(stmt, SQL_CLOSE);
      return rc;
    }
  }
  return sqlcode::kOk;
}

int32_t Session::Describe(Prepared& prepared) {
  SQLHSTMT stmt = prepared.stmt.get();
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count))) return Failure(SQL_HANDLE_STMT, stmt);
  prepared.columns.clear();
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(i), name,
                                       static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                                       &type, &size, &digits, &nullable))) {
      return Failure(SQL_HANDLE_STMT, stmt);
    }
    // Columns are described with the session's text form, so every statement of a session binds
    // text the same way.
    BoundColumn& column = prepared.columns.emplace_back(BindingOf(type, size, textForm_, WholeValues()));
    // PostgreSQL's character(n), which its functions take without the
    // blanks it pads it with (Oracle's CHAR keeps them; MariaDB's driver
    // gives a CHAR without them).
    column.padded = engine_ == Engine::kPostgres && (type == SQL_CHAR || type == SQL_WCHAR);
  }
  prepared.described = true;
  return sqlcode::kOk;
}

int32_t Session::Bind(Prepared& prepared, bool many) {
  SQLHSTMT stmt = prepared.stmt.get();
  std::size_t rowBytes = 0;
  for (const BoundColumn& column : prepared.columns) {
    // Each row costs every element's width plus one SQLLEN indicator.
    rowBytes += static_cast<std::size_t>(column.width) + sizeof(SQLLEN);
  }
  SQLULEN rows = many ? kManyBlockRows : kFewBlockRows;
  const std::size_t blockBytes = fetchesAskServer_ ? kBlockBytes : kHeldBlockBytes;
  // With rows of 2000 bytes, a many-row query gets 8 MiB / 2000 = 4194 rows, clamped to 4000; with
  // the held limit it gets 524. A row wider than the limit still gets one.
  if (rowBytes > 0) rows = std::clamp<SQLULEN>(blockBytes / rowBytes, 1, rows);
  // A column whose values an element may not hold is read a row at a time
  // there.
  if (WholeValues() &&
      std::any_of(prepared.columns.begin(), prepared.columns.end(),
                  [](const BoundColumn& column) { return column.mayBeLonger; })) {
    rows = 1;
  }
  // The rows asked, not the clamped count, are recorded, so a clamped statement is not rebound on
  // every run.
  prepared.boundFor = many ? kManyBlockRows : kFewBlockRows;
  prepared.blockRows = rows;
  prepared.rowStatus.assign(rows, SQL_ROW_NOROW);
  // Old column bindings are dropped before the new buffers replace the ones they point to.
  SQLFreeStmt(stmt, SQL_UNBIND);
  const auto fail = [&] { return Failure(SQL_HANDLE_STMT, stmt); };
  // Column-wise binding puts row r's element at buffer + width * r, as OdbcRows::Column reads it.
  // The driver writes the block's row count and each row's status into the Prepared.
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                    reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &prepared.fetched, 0)) ||
      !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, prepared.rowStatus.data(), 0))) {
    return fail();
  }
  for (std::size_t i = 0; i < prepared.columns.size(); ++i) {
    BoundColumn& column = prepared.columns[i];
    column.buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(column.width) * rows);
    column.indicators = std::make_unique_for_overwrite<SQLLEN[]>(rows);
    if (!SQL_SUCCEEDED(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), column.cType,
                                  column.buffer.get(), column.width, column.indicators.get()))) {
      return fail();
    }
  }
  return sqlcode::kOk;
}

int32_t Session::RunDirect(std::string_view text, std::span<const std::string> inputs,
                           std::string* firstValue, int64_t* rowCount) {
  // A local statement handle is freed on every return, so nothing of a direct statement stays
  // prepared.
  if (broken_) return NotConnected();
  StmtHandle stmt;
  if (!stmt.Allocate(dbc_.get())) return Failure(SQL_HANDLE_DBC, dbc_.get());
  std::vector<std::u16string> texts;
  std::vector<SQLLEN> indicators(inputs.size());
  texts.reserve(inputs.size());
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    texts.push_back(WideOf(inputs[k]));
    indicators[k] = static_cast<SQLLEN>(texts[k].size() * sizeof(SQLWCHAR));
    if (!SQL_SUCCEEDED(SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT,
                                        SQL_C_WCHAR, SQL_WVARCHAR, std::max<SQLULEN>(texts[k].size(), 1),
                                        0, Wide(texts[k]), indicators[k], &indicators[k]))) {
      return Failure(SQL_HANDLE_STMT, stmt.get());
    }
  }
  std::u16string wide = WideOf(text);
  ++counters_.roundTrips;
  const SQLRETURN rc = SQLExecDirectW(stmt.get(), Wide(wide), static_cast<SQLINTEGER>(wide.size()));
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return Failure(SQL_HANDLE_STMT, stmt.get());
  if (firstValue != nullptr) firstValue->clear();
  if (rowCount != nullptr) *rowCount = 0;
  // With neither output asked, the result is not read; freeing the handle discards it.
  if (firstValue == nullptr && rowCount == nullptr) return sqlcode::kOk;
  // The rows of a query's result, counted by reading them.
  for (int64_t row = 0; SQL_SUCCEEDED(SQLFetch(stmt.get())); ++row) {
    if (rowCount != nullptr) *rowCount = row + 1;
    if (row > 0 || firstValue == nullptr) continue;
    // SQLGetData terminates the value in its 256 units, so a longer first value is cut. The view
    // stops at that terminator.
    char16_t value[256] = {};
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_WCHAR, value, sizeof value, &indicator)) &&
        indicator != SQL_NULL_DATA) {
      Utf16ToWin1252(std::u16string_view(value), *firstValue);
    }
  }
  return sqlcode::kOk;
}

}  // namespace zx::odbc
