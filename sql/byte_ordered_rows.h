// A cursor read in the order of a server's "C" collation of UTF-8 text put
// back in the order of its Windows-1252 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/sql_backend.h"

namespace zx {

// The most rows of one run held (see ByteOrderedRows).
inline constexpr std::size_t kByteOrderHeldRows = 10000;

// The rows of a cursor whose first column is its first ORDER BY item, which
// the server sorted by the code points of its text: the order of the
// Windows-1252 bytes except between two keys beyond ASCII (the characters
// of the bytes 0x80..0x9F lie above the accented letters). As a key beyond
// ASCII compares with an ASCII one alike in both orders, no ASCII key lies
// between two such keys in either: the orders differ only within runs of
// consecutive rows whose keys go beyond ASCII. Each such run is held and
// sorted here by the bytes, stably, keeping the server's order of the other
// items. A run longer than kByteOrderHeldRows, or one with a key that
// Windows-1252 cannot represent (whose place the program cannot tell), is
// not held: the rows are read again through `reopen` (the statement sorted
// by the server by the bytes) past those given.
class ByteOrderedRows final : public SqlRows {
 public:
  // Runs the statement again with `inputs`, sorted by its bytes: 0 with the
  // rows, or a negative code with the database's words for it.
  using Reopen = std::function<int32_t(std::span<const SqlBind> inputs, std::unique_ptr<SqlRows>& rows,
                                       std::string& message)>;
  // `inputs`: the statement's, kept here for a reopen.
  ByteOrderedRows(std::unique_ptr<SqlRows> rows, std::span<const SqlBind> inputs, Reopen reopen);

  int32_t Next() override;
  int ColumnCount() const override { return server_ ? server_->ColumnCount() : 0; }
  SqlValue Column(int i) const override;
  std::string Message() const override { return server_ ? server_->Message() : message_; }

 private:
  struct Held {
    std::vector<SqlValue> values;  // their texts in `texts`
    std::vector<std::string> texts;
  };
  std::unique_ptr<SqlRows> server_;  // after a reopen, the rows read again
  std::vector<std::string> inputTexts_;
  std::vector<SqlBind> inputs_;  // their texts in inputTexts_
  Reopen reopen_;
  bool reopened_ = false;
  std::vector<Held> held_;
  std::size_t at_ = 0;    // the held row given, while held_ is not empty
  bool pending_ = false;  // the server's current row (or pendingRc_) comes after the held ones
  int32_t pendingRc_ = sqlcode::kOk;
  int64_t given_ = 0;    // rows given so far
  std::string message_;  // the words for a failed reopen

  // Holds the server's current row; false when it cannot be held.
  bool Hold();
  // Reads the rows again sorted by the server by their bytes, past those
  // given.
  int32_t ReadAgain();
};

// `rows` of a backend's statement `text` run on `session` with `inputs`, in
// the order of the bytes: read again where needed through the backend's
// `run(session, text, inputs, rows, many, streamKey)` sorted by the server
// by the bytes, with the session's words for a failure.
template <typename Session, typename Run>
std::unique_ptr<SqlRows> RowsInByteOrder(std::unique_ptr<SqlRows> rows, std::span<const SqlBind> inputs,
                                         std::shared_ptr<Session> session, std::string_view text, Run run) {
  return std::make_unique<ByteOrderedRows>(
      std::move(rows), inputs,
      [session = std::move(session), text = std::string(text), run](
          std::span<const SqlBind> again, std::unique_ptr<SqlRows>& read, std::string& message) {
        const int32_t code = run(session, text, again, read, true, false);
        if (code != sqlcode::kOk) message = session->LastMessage();
        return code;
      });
}

}  // namespace zx
