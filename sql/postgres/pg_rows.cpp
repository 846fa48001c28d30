#include "sql/postgres/pg_rows.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/win1252.h"

namespace zx::pg {

namespace {

// Type OIDs of the built-in types whose values reach the program as numbers.
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;
constexpr Oid kBpcharOid = 1042;  // character(n)

}  // namespace

bool ReceivedText(std::string_view text, std::string* converted, std::string_view& result) {
  result = text;
  if (converted == nullptr || IsAscii(text)) return true;
  const bool representable = Utf8ToWin1252(text, *converted);
  result = *converted;
  return representable;
}

void AppendSentText(std::string_view win1252, bool convert, std::string& out) {
  if (!convert || IsAscii(win1252)) {
    out += win1252;
  } else {
    AppendWin1252AsUtf8(win1252, out);
  }
}

SqlValue DecodePgValue(const PGresult* result, int row, int column, SqlValue::Kind kind,
                       std::string* converted) {
  SqlValue value;
  if (Libpq().PQgetisnull(result, row, column)) return value;
  const std::string_view text(Libpq().PQgetvalue(result, row, column),
                              static_cast<std::size_t>(Libpq().PQgetlength(result, row, column)));
  const char* end = text.data() + text.size();
  switch (kind) {
    case SqlValue::Kind::Integer: {
      int64_t integer = 0;
      const auto parsed = std::from_chars(text.data(), end, integer);
      if (parsed.ec == std::errc() && parsed.ptr == end) {
        value.kind = SqlValue::Kind::Integer;
        value.integer = integer;
        return value;
      }
      [[fallthrough]];  // a numeric with a fraction or beyond 64 bits
    }
    case SqlValue::Kind::Real: {
      double real = 0.0;
      const auto parsed = std::from_chars(text.data(), end, real);
      if (parsed.ptr == end && (parsed.ec == std::errc() || parsed.ec == std::errc::result_out_of_range)) {
        value.kind = SqlValue::Kind::Real;
        value.real = real;
        return value;
      }
      break;
    }
    case SqlValue::Kind::Null:
    case SqlValue::Kind::Text:
      break;
  }
  value.kind = SqlValue::Kind::Text;
  value.unrepresentable = !ReceivedText(text, converted, value.text);
  return value;
}

PgRows::PgRows(std::shared_ptr<Session> session, CursorSlot* slot, ResultPtr batch)
    : session_(std::move(session)), slot_(slot), batch_(std::move(batch)) {
  Begin();
}

PgRows::PgRows(std::shared_ptr<Session> session, CursorSlot* slot, std::shared_ptr<SentAhead> first)
    : session_(std::move(session)), slot_(slot), first_(std::move(first)) {}

bool PgRows::Arrive() {
  const std::shared_ptr<SentAhead> first = std::move(first_);
  session_->Collect();
  if (first->rc == sqlcode::kOk) batch_ = std::move(first->commands.back().result);
  if (first->rc != sqlcode::kOk || !batch_) {
    failed_ = first->rc != sqlcode::kOk ? first->rc : sqlcode::kInternal;
    failedMessage_ = session_->LastMessage();
    // The failed part was rolled back to its savepoint, the cursor with
    // it: nothing to close.
    slot_->state = CursorSlot::State::Free;
    return false;
  }
  if (!slot_->prepared) {
    slot_->prepared = true;
    session_->CountPrepared();
  }
  Begin();
  return true;
}

void PgRows::Begin() {
  columns_ = Libpq().PQnfields(batch_.get());
  if (!session_ || session_->ConvertsText()) converted_.resize(static_cast<std::size_t>(columns_));
  lastBatch_ = !slot_ || Libpq().PQntuples(batch_.get()) < kPostgresFetchBlock;
  kinds_.reserve(static_cast<std::size_t>(columns_));
  padded_.reserve(static_cast<std::size_t>(columns_));
  for (int i = 0; i < columns_; ++i) {
    const Oid type = Libpq().PQftype(batch_.get(), i);
    kinds_.push_back(KindOf(type));
    padded_.push_back(type == kBpcharOid);
  }
  SendNextFetch();
}

std::vector<Command> PgRows::NextFetch() {
  std::vector<Command> commands;
  if (slot_->blockRows == 0) {
    // The first block tells the size of a row in the client's memory.
    const int rows = batch_ ? Libpq().PQntuples(batch_.get()) : 0;
    const std::size_t rowBytes =
        rows > 0 ? std::max<std::size_t>(Libpq().PQresultMemorySize(batch_.get()) / static_cast<std::size_t>(rows), 1) : 0;
    const std::size_t fitting = rowBytes > 0 ? kPostgresBlockBytes / rowBytes : 0;
    const std::size_t blocks = std::clamp<std::size_t>(fitting / kPostgresFetchBlock, 1,
                                                       kPostgresFetchBlockMax / kPostgresFetchBlock);
    slot_->blockRows = static_cast<int>(blocks) * kPostgresFetchBlock;
    if (slot_->blockRows == kPostgresFetchBlock) {
      slot_->fetchBlock = slot_->fetch;
    } else {
      slot_->fetchBlock = session_->NextName("zx_g");
      commands.push_back(Prepare(slot_->fetchBlock, "FETCH FORWARD " + std::to_string(slot_->blockRows) +
                                                        " FROM " + slot_->cursor));
      session_->CountPrepared();
    }
  }
  requested_ = slot_->blockRows;
  commands.push_back(Execute(slot_->fetchBlock));
  return commands;
}

void PgRows::SendNextFetch() {
  if (lastBatch_ || !slot_ || !session_ || session_->Broken()) return;
  // The server reads the next block while the program works through this
  // one; it is collected when the program needs it, or by the next
  // statement of the session, which reads whatever is in flight first.
  ahead_ = std::make_shared<SentAhead>();
  ahead_->commands = NextFetch();
  session_->Send(ahead_);
}

PgRows::~PgRows() {
  // Rows whose first block was never read: read now, so that the slot is
  // known to be prepared (or failed) before it is closed.
  if (first_) Arrive();
  if (slot_) session_->Release(slot_);
}

int32_t PgRows::Next() {
  if (failed_ != sqlcode::kOk) return failed_;
  if (first_ && !Arrive()) return failed_;
  // Once the session has broken, the rows still held here end too: the
  // statements run for them fail, so a writer going on with them would
  // write their badges without rights and end as if it had read them all.
  if (session_ && session_->Broken()) {
    batch_.reset();
    row_ = -1;
    failed_ = session_->NotConnected();
    failedMessage_ = session_->LastMessage();
    return failed_;
  }
  if (batch_ && row_ + 1 < Libpq().PQntuples(batch_.get())) {
    ++row_;
    return sqlcode::kOk;
  }
  if (lastBatch_) {
    batch_.reset();
    row_ = -1;
    return sqlcode::kNoData;
  }
  // The batch is used up: let it go before the next one arrives.
  batch_.reset();
  row_ = -1;
  int32_t rc = sqlcode::kOk;
  if (ahead_) {
    session_->Collect();
    const std::shared_ptr<SentAhead> block = std::move(ahead_);
    rc = block->rc;
    if (rc == sqlcode::kOk) batch_ = std::move(block->commands.back().result);
  } else {
    std::vector<Command> fetch = NextFetch();
    rc = session_->Run(fetch);
    if (rc == sqlcode::kOk) batch_ = std::move(fetch.back().result);
  }
  if (rc != sqlcode::kOk || !batch_) {
    failed_ = rc != sqlcode::kOk ? rc : sqlcode::kInternal;
    failedMessage_ = session_->LastMessage();
    return failed_;
  }
  lastBatch_ = Libpq().PQntuples(batch_.get()) < requested_;
  SendNextFetch();
  return Next();
}

SqlValue PgRows::Column(int i) const {
  if (!batch_ || row_ < 0 || i < 0 || i >= columns_) return SqlValue{};
  const auto at = static_cast<std::size_t>(i);
  SqlValue value = DecodePgValue(batch_.get(), row_, i, kinds_[at], converted_.empty() ? nullptr : &converted_[at]);
  value.padded = padded_[at] && value.kind == SqlValue::Kind::Text;
  return value;
}

SqlValue::Kind PgRows::KindOf(Oid type) {
  switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
    case kNumericOid:
      return SqlValue::Kind::Integer;
    case kFloat4Oid:
    case kFloat8Oid:
      return SqlValue::Kind::Real;
    default:
      return SqlValue::Kind::Text;
  }
}

}  // namespace zx::pg
