// The statements of a PostgreSQL session: each distinct Oracle text
// translated once into the server's dialect and kept with the names of what
// is prepared for it, and the parameters of a run as libpq takes them.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql/sql_backend.h"

namespace zx::pg {

class Session;

// A server-side cursor of one statement text and its prepared statements.
// A slot is reused by later queries of the same text once it is closed.
struct CursorSlot {
  enum class State { Free, Open, ClosePending };
  std::string cursor;
  std::string declare;
  std::string fetch;  // the first block after the DECLARE's
  std::string close;
  // The later blocks: rows enough to fill about kPostgresBlockBytes, as the
  // first block's size tells; prepared when first needed (0: not yet).
  int blockRows = 0;
  std::string fetchBlock;
  State state = State::Free;
  // Its DECLARE, FETCH and CLOSE are known to be prepared; false while
  // they were sent with its first use and not yet read (PgRows), and for
  // good when that failed: such a slot is never used again.
  bool prepared = true;
};

struct Statement {
  std::string text;  // the PostgreSQL text
  int parameters = 0;
  // The text with a row limit of one batch plus one, run directly: most
  // statements (every SELECT INTO, the per-badge cursors) end within one
  // batch and need no server-side cursor. Empty until prepared.
  std::string single;
  // A run gave more than one batch: later runs go straight to a cursor.
  bool large = false;
  std::vector<std::unique_ptr<CursorSlot>> slots;
  // A lookup's stream (SqlBackend::QueryStream): its key sorts in the
  // server's own order.
  bool streamKey = false;
  const std::string* oracleText = nullptr;  // its key in byText
};

// In front of a stream's Oracle text in StatementCache::byText (no
// statement text starts with it).
inline constexpr char kStreamMark = '\x1f';

// The statements of one session, by their Oracle text.
struct StatementCache {
  std::unordered_map<std::string, Statement> byText;
  // By the address of the Oracle text they were asked with last: the
  // program's texts are constants, found again without hashing them.
  std::unordered_map<const char*, Statement*> byAddress;
};

// The statement of an Oracle text on `session`, translated the first time it
// is asked for; null (with the session's message set) when the text cannot
// be read. The statement lives as long as the session.
Statement* FindStatement(Session& session, std::string_view oracleText, bool streamKey = false);

// A slot of the statement whose cursor is closed, or about to be closed
// ahead of the next DECLARE in the same batch; null when it has none.
CursorSlot* ReusableSlot(Statement& statement);

// The parameters of a run as libpq takes them: texts (in UTF-8 when
// `convert`, see Session::ConvertsText), NULL as a null pointer. `params`
// points into `texts`.
void BindParameters(std::span<const SqlBind> inputs, bool convert, std::vector<std::string>& texts,
                    std::vector<const char*>& params);

}  // namespace zx::pg
