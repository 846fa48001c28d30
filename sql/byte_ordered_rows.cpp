#include "sql/byte_ordered_rows.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/win1252.h"

namespace zx {

namespace {

// Whether the key of the current row goes beyond ASCII (a NULL key does
// not: it sorts last in both orders).
bool KeyBeyondAscii(const SqlRows& rows) {
  const SqlValue key = rows.Column(0);
  return key.kind == SqlValue::Kind::Text && (key.unrepresentable || !IsAscii(key.text));
}

}  // namespace

ByteOrderedRows::ByteOrderedRows(std::unique_ptr<SqlRows> rows, std::span<const SqlBind> inputs, Reopen reopen)
    : server_(std::move(rows)), inputs_(inputs.begin(), inputs.end()), reopen_(std::move(reopen)) {
  inputTexts_.reserve(inputs_.size());
  for (const SqlBind& input : inputs_) inputTexts_.emplace_back(input.text);
  for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i].text = inputTexts_[i];
}

int32_t ByteOrderedRows::Next() {
  if (!held_.empty()) {
    if (++at_ < held_.size()) {
      ++given_;
      return sqlcode::kOk;
    }
    held_.clear();
    if (pending_) {
      pending_ = false;
      if (pendingRc_ == sqlcode::kOk) ++given_;
      return pendingRc_;
    }
  }
  if (!server_) return sqlcode::kInvalidCursor;
  int32_t rc = server_->Next();
  if (rc != sqlcode::kOk || reopened_ || !KeyBeyondAscii(*server_)) {
    if (rc == sqlcode::kOk) ++given_;
    return rc;
  }
  // A run of keys beyond ASCII: held up to the next other row.
  do {
    if (!Hold()) return ReadAgain();
    rc = server_->Next();
  } while (rc == sqlcode::kOk && KeyBeyondAscii(*server_));
  pending_ = true;
  pendingRc_ = rc;
  // Text compares by its bytes as unsigned numbers.
  std::stable_sort(held_.begin(), held_.end(),
                   [](const Held& a, const Held& b) { return a.texts.front() < b.texts.front(); });
  at_ = 0;
  ++given_;
  return sqlcode::kOk;
}

bool ByteOrderedRows::Hold() {
  if (held_.size() >= kByteOrderHeldRows || server_->Column(0).unrepresentable) return false;
  Held& row = held_.emplace_back();
  const int columns = server_->ColumnCount();
  row.values.reserve(static_cast<std::size_t>(columns));
  row.texts.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const SqlValue value = server_->Column(i);
    row.texts.emplace_back(value.text);
    row.values.push_back(value);
  }
  // The views into the texts, once they no longer move.
  for (std::size_t i = 0; i < row.values.size(); ++i) row.values[i].text = row.texts[i];
  return true;
}

int32_t ByteOrderedRows::ReadAgain() {
  held_.clear();
  pending_ = false;
  server_.reset();
  reopened_ = true;
  if (const int32_t rc = reopen_(inputs_, server_, message_); rc != sqlcode::kOk) {
    server_.reset();
    return rc;
  }
  // The rows given are those before the run in either order.
  for (int64_t skipped = 0; skipped < given_; ++skipped) {
    const int32_t rc = server_->Next();
    if (rc == sqlcode::kNoData) return sqlcode::kInternal;  // the same rows of the same state
    if (rc != sqlcode::kOk) return rc;
  }
  return Next();
}

SqlValue ByteOrderedRows::Column(int i) const {
  if (!held_.empty() && at_ < held_.size()) {
    const std::vector<SqlValue>& values = held_[at_].values;
    return i >= 0 && static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : SqlValue{};
  }
  return server_ ? server_->Column(i) : SqlValue{};
}

}  // namespace zx
