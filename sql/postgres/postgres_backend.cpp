// The PostgreSQL backend: each statement's text translated and prepared
// once (pg_statements.h), run whole when its result fits one batch,
// otherwise through a server-side cursor whose prepared DECLARE, FETCH and
// CLOSE are reused.
#include "sql/postgres/postgres_backend.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sql/postgres/pg_connect.h"
#include "sql/postgres/pg_rows.h"
#include "sql/postgres/pg_session.h"
#include "sql/postgres/pg_statements.h"

namespace zx {

namespace pg {
namespace {

// ZEPRINK_PG_STREAM_SESSIONS: the most sessions beside a run's own,
// whatever its streams' length; nothing where it is unset or not a number.
std::optional<std::size_t> StreamSessionsSetting() {
  const std::optional<int> given = EnvironmentNumber("ZEPRINK_PG_STREAM_SESSIONS", 1000);
  if (!given) return std::nullopt;
  return std::min(static_cast<std::size_t>(*given), kPostgresStreamSessions);
}

class PostgresBackend final : public SqlBackend {
 public:
  PostgresBackend(std::shared_ptr<Session> session, std::optional<PostgresLogin> login)
      : session_(std::move(session)), login_(std::move(login)), besideLimit_(StreamSessionsSetting()) {
    if (besideLimit_ && *besideLimit_ == 0) noBesides_ = true;
  }

  using SqlBackend::Query;
  int32_t Query(std::string_view oracleText, std::span<const SqlBind> inputs,
                std::unique_ptr<SqlRows>& rows, bool many) override {
    return Run(session_, oracleText, inputs, rows, many, false);
  }

  // A stream's key sorts in the server's "C" collation (pg_dialect.h). It
  // runs on a session beside this one that reads this session's snapshot
  // (StreamSession), so that the server computes it on another core while
  // it computes the cursor and the other streams, and the program reads;
  // where there is none, as a cursor of this session.
  int32_t QueryStream(std::string_view oracleText, std::span<const SqlBind> inputs,
                      std::unique_ptr<SqlRows>& rows) override {
    if (std::shared_ptr<Session> beside = StreamSession()) {
      return RunBeside(beside, oracleText, inputs, rows, false);
    }
    return Run(session_, oracleText, inputs, rows, true, true);
  }

  // On a session beside this one, the stream's DECLARE and first FETCH are
  // sent without waiting: the server sorts the stream while it computes the
  // cursor that is run next. Without such a session the stream waits for
  // its first use.
  int32_t StartStream(std::string_view oracleText, std::span<const SqlBind> inputs,
                      std::unique_ptr<SqlRows>& rows) override {
    rows.reset();
    if (expected_ > 0) {
      // The first stream of the session tells whether the streams are long
      // enough to pay for sessions beside it (ZEPRINK_PG_STREAM_SESSIONS
      // unset): connecting one costs the server and the program more than
      // computing a short stream beside the cursor gains.
      if (!besideLimit_ && !besidesWeighed_) {
        besidesWeighed_ = true;
        if (!LongStream(oracleText, inputs)) noBesides_ = true;
      }
      ConnectBesides(std::exchange(expected_, 0));
    }
    std::shared_ptr<Session> beside = StreamSession();
    return beside ? RunBeside(beside, oracleText, inputs, rows, true) : sqlcode::kOk;
  }

  // The streams that StartStream is about to be asked for: the sessions
  // beside this one that they need are connected with the first.
  void ExpectStreams(std::size_t count) override { expected_ = count; }

  // The sessions beside this one that `count` streams will need, connected
  // at once, each in a thread of its own (connecting one takes the server
  // and the program some 20 ms); StreamSession hands them out.
  void ConnectBesides(std::size_t count) {
    if (!login_ || noBesides_ || session_->Broken()) return;
    const auto idle = static_cast<std::size_t>(std::count_if(besides_.begin(), besides_.end(), Idle));
    const std::size_t limit = BesideLimit();
    const std::size_t room = limit - std::min(besides_.size(), limit);
    const std::size_t wanted = std::min(count - std::min(idle, count), room);
    if (wanted < 2) return;  // one alone is connected when it is needed
    if (snapshot_.empty() && ExportSnapshot(snapshot_) != sqlcode::kOk) {
      noBesides_ = true;
      return;
    }
    std::vector<std::shared_ptr<Session>> opened(wanted);
    {
      std::vector<std::jthread> connecting;
      for (std::shared_ptr<Session>& session : opened) {
        connecting.emplace_back([this, &session] {
          std::string message;
          ConnectSession(*login_, snapshot_, session, message);
        });
      }
    }
    for (std::shared_ptr<Session>& session : opened) {
      if (session) {
        besides_.push_back(Beside{std::move(session), {}});
      } else {
        noBesides_ = true;  // a login limited in its connections: no more tried
      }
    }
  }

  int32_t SetCurrentSchema(std::string_view schema) override {
    message_.clear();
    if (schema.empty()) return sqlcode::kMissingOption;
    if (session_->Broken()) return session_->NotConnected();
    schema_ = schema;  // the sessions beside it follow when they are next used
    return SetSchema(*session_, schema_);
  }

  int64_t PreparedStatementCount() const override {
    int64_t prepared = session_->PreparedCount();
    for (const Beside& beside : besides_) prepared += beside.session->PreparedCount();
    return prepared;
  }
  std::string Message() const override { return message_.empty() ? session_->LastMessage() : message_; }
  SqlCounters Counters() const override {
    SqlCounters counters{session_->StatementsRun(), session_->RoundTrips()};
    for (const Beside& beside : besides_) {
      counters.statements += beside.session->StatementsRun();
      counters.roundTrips += beside.session->RoundTrips();
    }
    return counters;
  }

  int32_t OpenChangeProbe(std::unique_ptr<ChangeProbe>& probe, std::string& message) override {
    if (!login_) {
      message = "no login to open a connection beside the session";
      return sqlcode::kInvalidSql;
    }
    return OpenPostgresChangeProbe(*login_, probe, message);
  }

  int32_t ExportSnapshot(std::string& name) override {
    name.clear();
    std::vector<Command> commands;
    commands.push_back(Prepare(session_->NextName("zx_export"), kExportSnapshotSql));
    commands.push_back(Execute(commands.front().name));
    // Not in a savepoint: a subtransaction cannot export its snapshot.
    const int32_t rc = session_->Run(commands, nullptr, false);
    if (rc != sqlcode::kOk) return rc;
    if (Libpq().PQntuples(commands.back().result.get()) != 1) return sqlcode::kInternal;
    name = Libpq().PQgetvalue(commands.back().result.get(), 0, 0);
    return sqlcode::kOk;
  }

 private:
  // A stream on a session beside this one; the words of its failure are
  // that session's.
  int32_t RunBeside(const std::shared_ptr<Session>& beside, std::string_view oracleText,
                    std::span<const SqlBind> inputs, std::unique_ptr<SqlRows>& rows, bool firstBlockAhead) {
    message_.clear();
    const int32_t rc = Run(beside, oracleText, inputs, rows, true, true, firstBlockAhead);
    if (rc != sqlcode::kOk) message_ = beside->LastMessage();
    return rc;
  }

  // `firstBlockAhead`: a cursor's DECLARE and first FETCH are sent without
  // waiting for them; the rows read them at their first use.
  int32_t Run(const std::shared_ptr<Session>& session, std::string_view oracleText,
              std::span<const SqlBind> inputs, std::unique_ptr<SqlRows>& rows, bool many, bool streamKey,
              bool firstBlockAhead = false) {
    rows.reset();
    session->CountStatement();
    if (session->Broken()) return session->NotConnected();
    Statement* known = FindStatement(*session, oracleText, streamKey);
    if (known == nullptr) return sqlcode::kInvalidSql;
    Statement& statement = *known;

    // Parameters as text; NULL as a null pointer.
    std::vector<std::string> texts;
    std::vector<const char*> params;
    BindParameters(inputs, session->ConvertsText(), texts, params);

    // Many rows expected: through a server-side cursor from the start, not
    // first tried in one piece (which would sort them all for nothing).
    if (many) statement.large = true;

    if (!statement.large) {
      std::vector<Command> commands;
      std::string name = statement.single;
      if (name.empty()) {
        name = session->NextName("zx_s");
        commands.push_back(Prepare(name, statement.text + " LIMIT " +
                                             std::to_string(kPostgresFetchBatch + 1)));
      }
      commands.push_back(Execute(name, &params));
      const int32_t rc = session->Run(commands);
      if (rc != sqlcode::kOk) return rc;
      if (statement.single.empty()) {
        statement.single = name;
        session->CountPrepared();
      }
      ResultPtr result = std::move(commands.back().result);
      if (Libpq().PQntuples(result.get()) <= kPostgresFetchBatch) {
        rows = std::make_unique<PgRows>(session, nullptr, std::move(result));
        return sqlcode::kOk;
      }
      // More than one batch: this run, and every later one, reads the
      // rows through a cursor from the start.
      statement.large = true;
    }

    // A slot of this text whose cursor is closed (or about to be closed
    // ahead of the DECLARE in the same batch); a new one otherwise.
    // A DECLARE sent ahead goes without a batch's CLOSEs: the cursors read
    // before on this session are closed first (a finished cursor still
    // holds the server's sort), so that only closed slots are left to use.
    if (firstBlockAhead && session->HasPendingCloses()) {
      std::vector<Command> none;
      if (const int32_t rc = session->Run(none); rc != sqlcode::kOk) return rc;
    }
    CursorSlot* slot = ReusableSlot(statement);
    std::unique_ptr<CursorSlot> fresh;
    std::vector<Command> commands;
    if (!slot) {
      fresh = std::make_unique<CursorSlot>();
      fresh->cursor = session->NextName("zx_c");
      fresh->declare = session->NextName("zx_d");
      fresh->fetch = session->NextName("zx_f");
      fresh->close = session->NextName("zx_x");
      slot = fresh.get();
      commands.push_back(
          Prepare(slot->declare, "DECLARE " + slot->cursor + " NO SCROLL CURSOR FOR " + statement.text));
      commands.push_back(Prepare(slot->fetch, "FETCH FORWARD " + std::to_string(kPostgresFetchBlock) +
                                                  " FROM " + slot->cursor));
      commands.push_back(Prepare(slot->close, "CLOSE " + slot->cursor));
    }
    if (firstBlockAhead) {
      // The statements of a new slot, the DECLARE and the FETCH, sent; the
      // rows read them (and the slot counts as prepared) at their first use.
      auto first = std::make_shared<SentAhead>();
      first->commands = std::move(commands);
      first->commands.push_back(Execute(slot->declare, &params));
      first->commands.push_back(Execute(slot->fetch));
      if (fresh) {
        fresh->prepared = false;
        statement.slots.push_back(std::move(fresh));
      }
      session->Send(first);
      if (first->rc != sqlcode::kOk) return first->rc;
      slot->state = CursorSlot::State::Open;
      rows = std::make_unique<PgRows>(session, slot, std::move(first));
      return sqlcode::kOk;
    }
    commands.push_back(Execute(slot->declare, &params));
    commands.push_back(Execute(slot->fetch));
    const int32_t rc = session->Run(commands);
    if (rc != sqlcode::kOk) return rc;
    if (fresh) {
      statement.slots.push_back(std::move(fresh));
      session->CountPrepared();
    }
    slot->state = CursorSlot::State::Open;
    rows = std::make_unique<PgRows>(session, slot, std::move(commands.back().result));
    return sqlcode::kOk;
  }

  // A session beside this one for a stream: one whose stream has been read
  // to its end (no rows object holds it), or a new one, connected with this
  // session's snapshot and schema, while there are fewer than
  // kPostgresStreamSessions; null otherwise, and for good once the snapshot
  // could not be shared or a session not be opened (a login limited in its
  // connections): the streams then run in this session.
  std::shared_ptr<Session> StreamSession() {
    if (!login_ || noBesides_ || session_->Broken()) return nullptr;
    const auto idle = std::find_if(besides_.begin(), besides_.end(), Idle);
    Beside* found = idle != besides_.end() ? &*idle : nullptr;
    if (found == nullptr) {
      if (besides_.size() >= BesideLimit()) return nullptr;
      std::shared_ptr<Session> opened;
      std::string message;
      if ((snapshot_.empty() && ExportSnapshot(snapshot_) != sqlcode::kOk) ||
          ConnectSession(*login_, snapshot_, opened, message) != sqlcode::kOk) {
        noBesides_ = true;
        return nullptr;
      }
      found = &besides_.emplace_back(Beside{std::move(opened), {}});
    }
    if (found->schema != schema_) {
      if (SetSchema(*found->session, schema_) != sqlcode::kOk) {
        noBesides_ = true;
        return nullptr;
      }
      found->schema = schema_;
    }
    return found->session;
  }

  struct Beside {
    std::shared_ptr<Session> session;
    std::string schema;  // its current schema
  };
  // No rows object holds it (its stream was read to the end).
  static bool Idle(const Beside& beside) { return beside.session.use_count() == 1 && !beside.session->Broken(); }

  // Sessions beside this one at most.
  std::size_t BesideLimit() const { return besideLimit_ ? *besideLimit_ : kPostgresStreamSessions; }

  // Whether the server expects the stream of this text to have at least
  // kPostgresLongStreamRows rows (its plan's estimate; a stream that binds
  // inputs, or one the server cannot plan, counts as long).
  bool LongStream(std::string_view oracleText, std::span<const SqlBind> inputs) {
    if (!inputs.empty() || session_->Broken()) return true;
    const Statement* statement = FindStatement(*session_, oracleText, true);
    if (statement == nullptr) return true;
    std::vector<Command> commands;
    commands.push_back(Prepare(session_->NextName("zx_e"), "EXPLAIN (FORMAT JSON) " + statement->text));
    commands.push_back(Execute(commands.front().name));
    if (session_->Run(commands) != sqlcode::kOk || Libpq().PQntuples(commands.back().result.get()) != 1) return true;
    const std::string_view plan = Libpq().PQgetvalue(commands.back().result.get(), 0, 0);
    constexpr std::string_view kRows = "\"Plan Rows\": ";
    const std::size_t at = plan.find(kRows);
    if (at == std::string_view::npos) return true;
    double rows = 0;
    const char* begin = plan.data() + at + kRows.size();
    const auto [end, error] = std::from_chars(begin, plan.data() + plan.size(), rows);
    return error != std::errc() || end == begin || rows >= kPostgresLongStreamRows;
  }

  std::shared_ptr<Session> session_;
  std::optional<PostgresLogin> login_;
  // ZEPRINK_PG_STREAM_SESSIONS, when set: the sessions beside this one at
  // most; unset, as the first stream's length says (LongStream).
  std::optional<std::size_t> besideLimit_;
  bool besidesWeighed_ = false;
  std::size_t expected_ = 0;  // streams StartStream is about to be asked for
  std::string schema_;
  std::string snapshot_;  // this session's, as the sessions beside it import it
  std::vector<Beside> besides_;
  bool noBesides_ = false;
  std::string message_;  // the words of a stream's failure beside this session
};

}  // namespace
}  // namespace pg

int32_t OpenPostgresBackend(const ConnectionSettings& settings, std::unique_ptr<SqlBackend>& backend,
                            std::string& message, std::string_view snapshot) {
  backend.reset();
  pg::PostgresLogin login{settings.user, settings.password, settings.netService};
  std::shared_ptr<pg::Session> session;
  const int32_t rc = pg::ConnectSession(login, snapshot, session, message);
  if (rc != sqlcode::kOk) return rc;
  backend = std::make_unique<pg::PostgresBackend>(std::move(session), std::move(login));
  return sqlcode::kOk;
}

int PostgresBufferedRows(const SqlRows& rows) {
  const auto* pgRows = dynamic_cast<const pg::PgRows*>(&rows);
  return pgRows ? pgRows->BufferedRows() : -1;
}

}  // namespace zx
