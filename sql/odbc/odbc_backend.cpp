#include "sql/odbc/odbc_backend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>
#include <utility>
#include <vector>

#include "sql/odbc/odbc_rows.h"
#include "sql/odbc/odbc_session.h"
#include "sql/postgres/pg_session.h"

namespace zx {

namespace odbc {
namespace {

// An Oracle name as it may stand unquoted, or quoted with '"' doubled.
std::string OracleName(std::string_view name) {
  bool plain = !name.empty() && std::isalpha(static_cast<unsigned char>(name.front()));
  for (const char c : name) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
  }
  if (plain) return std::string(name);
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// ALTER SESSION SET CURRENT_SCHEMA on `session` (SqlBackend::SetCurrentSchema).
int32_t SetSchema(Session& session, std::string_view schema) {
  if (schema.empty()) return sqlcode::kMissingOption;
  if (session.Broken()) return session.NotConnected();
  const std::string name(schema);
  switch (session.engine()) {
    case Engine::kOracle:
      return session.RunDirect("ALTER SESSION SET CURRENT_SCHEMA=" + OracleName(name));
    case Engine::kPostgres: {
      // As the PostgreSQL backend does (its statement with `?`).
      std::string sql;
      std::vector<int> order;
      DollarsToQuestionMarks(pg::kSetSchemaSql, sql, order);
      const std::vector<std::string> inputs(order.size(), name);
      int64_t found = 0;
      const int32_t rc = session.RunDirect(sql, inputs, nullptr, &found);
      if (rc != sqlcode::kOk) return rc;
      if (found == 1) return sqlcode::kOk;
      break;
    }
    case Engine::kMariaDb: {
      static constexpr std::string_view kSql =
          "SELECT schema_name FROM information_schema.schemata WHERE upper(schema_name) = upper(?) "
          "ORDER BY schema_name = lower(schema_name) DESC, schema_name = ? DESC LIMIT 1";
      const std::string inputs[] = {name, name};
      std::string found;
      const int32_t rc = session.RunDirect(kSql, inputs, &found);
      if (rc != sqlcode::kOk) return rc;
      if (found.empty()) break;
      std::string quoted = "`";
      for (const char c : found) {
        quoted += c;
        if (c == '`') quoted += '`';
      }
      return session.RunDirect("USE " + quoted + "`");
    }
  }
  session.SetMessage("schema \"" + name + "\" does not exist");
  return sqlcode::kUnknownSchema;
}

// Runs a query text on `session`: its rows, or the failure's code.
int32_t Run(const std::shared_ptr<Session>& session, std::string_view oracleText,
            std::span<const SqlBind> inputs, std::unique_ptr<SqlRows>& rows, bool many, bool streamKey) {
  rows.reset();
  session->CountStatement();
  if (session->Broken()) return session->NotConnected();
  int32_t rc = sqlcode::kOk;
  Prepared* prepared = session->Statement(oracleText, rc, streamKey);
  if (prepared == nullptr) return rc;
  rc = session->Execute(*prepared, inputs, many);
  if (rc != sqlcode::kOk) return rc;
  rows = std::make_unique<OdbcRows>(session, *prepared);
  return sqlcode::kOk;
}

// A session beside the run's own for a stream (PostgreSQL), reading the
// run's snapshot.
struct Beside {
  explicit Beside(std::shared_ptr<Session> opened) : session(std::move(opened)) {}
  std::shared_ptr<Session> session;
  std::string schema;  // its current schema
  // Whether a thread starts a stream on it now, and whether one failed to
  // (its schema is then not known: it is not used again).
  enum State { kReady, kBusy, kFailed };
  std::shared_ptr<std::atomic<int>> state = std::make_shared<std::atomic<int>>(kReady);
  bool Busy() const { return state->load(std::memory_order_acquire) == kBusy; }
};

// No rows object or thread holds it (its stream was read to the end).
bool Idle(const Beside& beside) {
  return beside.session.use_count() == 1 && beside.state->load(std::memory_order_acquire) == Beside::kReady &&
         !beside.session->Broken();
}

// A stream started on a session beside the run's: a thread sets the
// session's schema, runs the stream's statement and reads its first block,
// so that the server computes the stream while the run goes on; the first
// use waits for the thread.
class StartedRows final : public SqlRows {
 public:
  // What the thread leaves; read once it has ended.
  struct Start {
    int32_t rc = sqlcode::kOk;  // of the statement (and the schema before it)
    std::string message;
    std::unique_ptr<SqlRows> rows;
    int32_t first = sqlcode::kOk;  // the first Next() of `rows`
  };

  StartedRows(Beside& beside, std::string_view schema, std::string_view oracleText,
              std::span<const SqlBind> inputs)
      : start_(std::make_shared<Start>()) {
    std::vector<std::string> texts;
    std::vector<SqlBind> binds(inputs.begin(), inputs.end());
    for (const SqlBind& input : inputs) texts.emplace_back(input.text);
    const bool setSchema = beside.schema != schema;
    beside.schema = schema;
    beside.state->store(Beside::kBusy, std::memory_order_release);
    thread_ = std::jthread([start = start_, session = beside.session, state = beside.state,
                            schema = setSchema ? std::string(schema) : std::string(),
                            text = std::string(oracleText), texts = std::move(texts),
                            binds = std::move(binds)]() mutable {
      for (std::size_t i = 0; i < binds.size(); ++i) binds[i].text = texts[i];
      start->rc = schema.empty() ? sqlcode::kOk : SetSchema(*session, schema);
      if (start->rc == sqlcode::kOk) start->rc = Run(session, text, binds, start->rows, true, true);
      if (start->rc == sqlcode::kOk) {
        start->first = start->rows->Next();
      } else {
        start->message = session->LastMessage();
      }
      session.reset();
      state->store(start->rc == sqlcode::kOk ? Beside::kReady : Beside::kFailed, std::memory_order_release);
    });
  }

  int32_t Next() override {
    Wait();
    if (!start_->rows) return start_->rc;
    if (!replayed_) {
      replayed_ = true;
      return start_->first;
    }
    return start_->rows->Next();
  }
  int ColumnCount() const override {
    Wait();
    return start_->rows ? start_->rows->ColumnCount() : 0;
  }
  SqlValue Column(int i) const override {
    Wait();
    return start_->rows ? start_->rows->Column(i) : SqlValue{};
  }
  std::string Message() const override {
    Wait();
    return start_->rows ? start_->rows->Message() : start_->message;
  }

 private:
  void Wait() const {
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<Start> start_;
  mutable std::jthread thread_;
  bool replayed_ = false;
};

class OdbcBackend final : public SqlBackend {
 public:
  OdbcBackend(std::shared_ptr<Session> session, const ConnectionSettings& settings, std::string_view target,
              const Timeouts& timeouts)
      : session_(std::move(session)), settings_(settings), target_(target), timeouts_(timeouts) {}

  using SqlBackend::Query;
  int32_t Query(std::string_view oracleText, std::span<const SqlBind> inputs,
                std::unique_ptr<SqlRows>& rows, bool many) override {
    return Run(session_, oracleText, inputs, rows, many, false);
  }

  // On PostgreSQL a stream's key sorts in the server's "C" collation, in
  // which it reads the key column's index instead of sorting every row.
  int32_t QueryStream(std::string_view oracleText, std::span<const SqlBind> inputs,
                      std::unique_ptr<SqlRows>& rows) override {
    return Run(session_, oracleText, inputs, rows, true, session_->engine() == Engine::kPostgres);
  }

  // On PostgreSQL a stream started before its cursor runs on a session
  // beside this one that reads its snapshot, started by a thread of its
  // own (StartedRows): the server computes the streams and the cursor side
  // by side. Without such a session the stream waits for its first use.
  int32_t StartStream(std::string_view oracleText, std::span<const SqlBind> inputs,
                      std::unique_ptr<SqlRows>& rows) override {
    rows.reset();
    if (Beside* beside = StreamSession()) rows = std::make_unique<StartedRows>(*beside, schema_, oracleText, inputs);
    return sqlcode::kOk;
  }

  // The sessions beside this one that the streams will need, connected at
  // once, each in a thread of its own.
  void ExpectStreams(std::size_t count) override {
    if (!CanHaveBesides()) return;
    const auto idle = static_cast<std::size_t>(std::count_if(besides_.begin(), besides_.end(), Idle));
    const std::size_t room = kStreamSessions - std::min(besides_.size(), kStreamSessions);
    const std::size_t wanted = std::min(count - std::min(idle, count), room);
    if (wanted < 2) return;  // one alone is connected when it is needed
    std::vector<std::shared_ptr<Session>> opened(wanted);
    {
      std::vector<std::jthread> connecting;
      for (std::shared_ptr<Session>& session : opened) {
        connecting.emplace_back([this, &session] { Connect(session); });
      }
    }
    for (std::shared_ptr<Session>& session : opened) {
      if (session) {
        besides_.emplace_back(std::move(session));
      } else {
        noBesides_ = true;  // a login limited in its connections: no more tried
      }
    }
  }

  int32_t SetCurrentSchema(std::string_view schema) override {
    const int32_t rc = SetSchema(*session_, schema);
    // The sessions beside it follow when they are next used.
    if (rc == sqlcode::kOk) schema_ = schema;
    return rc;
  }

  // The snapshot the session exported at its start (PostgreSQL).
  int32_t ExportSnapshot(std::string& name) override {
    name = session_->ExportedSnapshot();
    if (!name.empty()) return sqlcode::kOk;
    session_->SetMessage(CannotShareState(session_->engine()));
    return sqlcode::kInvalidSql;
  }

  // This session's, and those of the sessions beside it that no thread
  // works on now.
  int64_t PreparedStatementCount() const override {
    int64_t prepared = session_->PreparedCount();
    for (const Beside& beside : besides_) {
      if (!beside.Busy()) prepared += beside.session->PreparedCount();
    }
    return prepared;
  }
  std::string Message() const override { return session_->LastMessage(); }
  SqlCounters Counters() const override {
    SqlCounters counters = session_->Counters();
    for (const Beside& beside : besides_) {
      if (beside.Busy()) continue;
      counters.statements += beside.session->Counters().statements;
      counters.roundTrips += beside.session->Counters().roundTrips;
    }
    return counters;
  }

 private:
  // Sessions beside this one for its streams, at most.
  static constexpr std::size_t kStreamSessions = 4;

  bool CanHaveBesides() const {
    return !noBesides_ && session_->engine() == Engine::kPostgres && !session_->ExportedSnapshot().empty() &&
           !session_->Broken();
  }

  // A session beside this one, reading its snapshot; null when it cannot
  // be opened.
  void Connect(std::shared_ptr<Session>& session) const {
    std::string message;
    ConnectSession(settings_, target_, timeouts_, session, message, session_->ExportedSnapshot());
  }

  // A session beside this one for a stream: one whose stream has been read
  // to its end, or a new one while there are fewer than kStreamSessions;
  // null otherwise, and for good once one could not be opened (a login
  // limited in its connections): the streams then run in this session.
  Beside* StreamSession() {
    if (!CanHaveBesides()) return nullptr;
    const auto idle = std::find_if(besides_.begin(), besides_.end(), Idle);
    if (idle != besides_.end()) return &*idle;
    if (besides_.size() >= kStreamSessions) return nullptr;
    std::shared_ptr<Session> opened;
    Connect(opened);
    if (!opened) {
      noBesides_ = true;
      return nullptr;
    }
    return &besides_.emplace_back(std::move(opened));
  }

  std::shared_ptr<Session> session_;
  ConnectionSettings settings_;
  std::string target_;
  Timeouts timeouts_;
  std::string schema_;
  std::vector<Beside> besides_;
  bool noBesides_ = false;
};

}  // namespace
}  // namespace odbc

int32_t OpenOdbcBackend(const ConnectionSettings& settings, std::string_view target,
                        std::unique_ptr<SqlBackend>& backend, std::string& message,
                        const odbc::Timeouts& timeouts, std::string_view snapshot) {
  backend.reset();
  std::shared_ptr<odbc::Session> session;
  const int32_t rc = odbc::ConnectSession(settings, target, timeouts, session, message, snapshot);
  if (rc != sqlcode::kOk) return rc;
  backend = std::make_unique<odbc::OdbcBackend>(std::move(session), settings, target, timeouts);
  return sqlcode::kOk;
}

std::string OdbcLibraryVersion() { return odbc::DriverManagerVersion(); }

long OdbcBlockRows(const SqlRows& rows) {
  const auto* odbcRows = dynamic_cast<const odbc::OdbcRows*>(&rows);
  return odbcRows ? static_cast<long>(odbcRows->BlockRows()) : -1;
}

}  // namespace zx
