// The session of the ODBC backend: one connection, the engine behind it,
// and the statements prepared on it, each distinct text once (a second
// statement of a text while the first is busy in an open rows object).
// Shared by the backend and its rows objects, so a rows object may outlive
// the backend safely; the statements go before the connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sql/odbc/odbc_dialect.h"
#include "sql/odbc/odbc_handles.h"
#include "sql/sql_backend.h"

namespace zx::odbc {

// Rows of one block fetch: a query that expects many rows (a cursor over
// every badge, a lookup's stream) reads up to kManyBlockRows rows per
// driver fetch, others up to kFewBlockRows; either within kBlockBytes of
// bound buffers, or kHeldBlockBytes where the driver holds the whole result
// already (a fetch asks no server: a larger block only costs memory, and
// the values the driver wrote are out of the cache when they are read;
// MariaDB at 100,000 badges: 117 MB and 1.0 s of CPU with 8 MB, 81 MB and
// 0.9 s with 1 MB).
inline constexpr SQLULEN kManyBlockRows = 4000;
inline constexpr SQLULEN kFewBlockRows = 64;
inline constexpr std::size_t kBlockBytes = 8u << 20;
inline constexpr std::size_t kHeldBlockBytes = 1u << 20;
// The characters bound per text value when the driver gives the column no
// size of its own (PostgreSQL's text) or a larger one; a longer value is
// read on its own (OdbcRows::Column).
inline constexpr SQLULEN kBoundTextChars = 128;

// How the driver gives text: wide (SQL_C_WCHAR, UTF-16, converted by the
// driver), or narrow (SQL_C_CHAR) as the server sent it in the
// connection's character set, UTF-8 or Windows-1252 (MariaDB's latin1).
// MariaDB's driver converts each wide value with a character set
// conversion opened for it, four fifths of a run's time: narrow text it
// copies.
enum class TextForm { kWide, kUtf8, kWin1252 };

// A result column bound for block fetches: one element per row of a block.
// A text column is bound in the session's TextForm (narrow: SQL_C_CHAR
// with the kind Text); a decimal number is narrow too, with the kind
// Integer.
struct BoundColumn {
  SQLSMALLINT cType = SQL_C_WCHAR;
  SqlValue::Kind kind = SqlValue::Kind::Text;
  TextForm form = TextForm::kWide;
  // A value may be longer than the element (read on its own, OdbcRows).
  bool mayBeLonger = false;
  bool padded = false;  // SqlValue::padded
  SQLLEN width = 0;  // bytes per element
  // Left as allocated: the driver writes the elements of the rows it
  // fetches, and only those are read (clearing a block of a stream cost a
  // run as much as reading it).
  std::unique_ptr<char[]> buffer;
  std::unique_ptr<SQLLEN[]> indicators;
};

// A prepared statement of one text and the buffers of its block fetches.
struct Prepared {
  StmtHandle stmt;
  std::vector<int> order;  // per `?`, the input it takes
  bool busy = false;       // an open rows object reads its result
  bool described = false;
  std::vector<BoundColumn> columns;
  SQLULEN blockRows = 0;
  SQLULEN boundFor = 0;  // the block rows asked when the buffers were bound
  SQLULEN fetched = 0;  // rows of the current block (SQL_ATTR_ROWS_FETCHED_PTR)
  std::vector<SQLUSMALLINT> rowStatus;
};

class Session {
 public:
  // `fetchesAskServer`: a block fetch is a round trip to the server (not
  // where the driver has read the whole result at its execute).
  Session(EnvHandle env, DbcHandle dbc, Engine engine, pg::ServerText serverText, TextForm textForm,
          bool fetchesAskServer)
      : env_(std::move(env)),
        dbc_(std::move(dbc)),
        engine_(engine),
        serverText_(serverText),
        textForm_(textForm),
        fetchesAskServer_(fetchesAskServer) {}

  SQLHDBC Dbc() const { return dbc_.get(); }
  Engine engine() const { return engine_; }
  pg::ServerText serverText() const { return serverText_; }
  bool Broken() const { return broken_; }

  // The code of a statement on a connection that is gone, with the words of
  // the failure that ended it.
  int32_t NotConnected();
  // Records the failure a call on `handle` reported: its words become the
  // message, the code is returned, and a lost connection ends the session.
  int32_t Failure(SQLSMALLINT type, SQLHANDLE handle);

  const std::string& LastMessage() const { return lastMessage_; }
  // The name of the state this session reads, for other sessions to read
  // it too (PostgreSQL); empty where the session cannot share it.
  const std::string& ExportedSnapshot() const { return exportedSnapshot_; }
  void SetExportedSnapshot(std::string name) { exportedSnapshot_ = std::move(name); }
  void SetMessage(std::string message) { lastMessage_ = std::move(message); }

  // An idle statement of the Oracle text `oracleText` (translated and
  // prepared the first time, and again while every statement of it is
  // busy); null with the message set, and `rc` the code. `streamKey`: its
  // first ORDER BY item sorts in the engine's own order (TranslateForOdbc),
  // a statement apart from the same text without.
  Prepared* Statement(std::string_view oracleText, int32_t& rc, bool streamKey = false);

  // Executes `prepared` with `inputs` (as its `order` takes them): 0 or
  // the failure's code. The block buffers are bound for `many`.
  int32_t Execute(Prepared& prepared, std::span<const SqlBind> inputs, bool many);

  // Runs a statement text of the session's own with text inputs; 0 or the
  // failure's code. `firstValue` gets the first column of its first row as
  // text (empty when none), `rowCount` the rows of its result.
  int32_t RunDirect(std::string_view text, std::span<const std::string> inputs = {},
                    std::string* firstValue = nullptr, int64_t* rowCount = nullptr);

  int64_t PreparedCount() const { return prepared_; }
  SqlCounters Counters() const { return counters_; }
  // A block fetch: counted where it asks the server.
  void CountFetch() {
    if (fetchesAskServer_) ++counters_.roundTrips;
  }
  void CountStatement() { ++counters_.statements; }

 private:
  int32_t Bind(Prepared& prepared, bool many);
  // Whether every bound element holds a whole value of its column's
  // declared size: MariaDB's driver reads a longer value (SQLSetPos,
  // SQLGetData) from another row of the block than the one positioned.
  bool WholeValues() const { return engine_ == Engine::kMariaDb; }
  int32_t Describe(Prepared& prepared);

  EnvHandle env_;
  DbcHandle dbc_;
  Engine engine_;
  pg::ServerText serverText_;
  TextForm textForm_;
  bool fetchesAskServer_;
  bool broken_ = false;
  std::string brokenBy_;
  std::string lastMessage_;
  std::string exportedSnapshot_;
  int64_t prepared_ = 0;
  SqlCounters counters_;
  // Last: freed before the connection.
  std::unordered_map<std::string, std::vector<std::unique_ptr<Prepared>>> statements_;
};

}  // namespace zx::odbc
