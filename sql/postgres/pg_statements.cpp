/*
 * Gives each Oracle statement text its PostgreSQL translation, made once per session and cached,
 * picks a prepared cursor slot of a statement to reuse, and turns binds into the text parameters
 * libpq sends.
 */
#include "sql/postgres/pg_statements.h"

#include <string>
#include <utility>

#include "sql/postgres/pg_dialect.h"
#include "sql/postgres/pg_rows.h"
#include "sql/postgres/pg_session.h"

namespace zx::pg {

Statement* FindStatement(Session& session, std::string_view oracleText, bool streamKey) {
  StatementCache& cache = session.Statements();
  // Fast path keyed by the caller's text address; the cached key must still end with this text and
  // be exactly its size (plus the one mark of a stream), since another text may come at that
  // address.
  if (auto at = cache.byAddress.find(oracleText.data());
      at != cache.byAddress.end() && at->second->streamKey == streamKey &&
      at->second->oracleText->ends_with(oracleText) &&
      at->second->oracleText->size() == oracleText.size() + (streamKey ? 1 : 0)) {
    return at->second;
  }
  // A stream's text is kept apart from the same text run as a statement:
  // its key sorts otherwise.
  std::string key = streamKey ? std::string(1, kStreamMark) : std::string();
  key += oracleText;
  auto found = cache.byText.find(key);
  if (found == cache.byText.end()) {
    Statement statement;
    statement.streamKey = streamKey;
    if (!TranslateForPostgres(oracleText, session.StoredText(), statement.text,
                              statement.parameters, streamKey)) {
      session.SetMessage("statement text cannot be read");
      return nullptr;
    }
    // A failed translation caches nothing, so the same text fails again next time.
    found = cache.byText.emplace(std::move(key), std::move(statement)).first;
    found->second.oracleText = &found->first;
  }
  cache.byAddress[oracleText.data()] = &found->second;
  return &found->second;
}

CursorSlot* ReusableSlot(Statement& statement) {
  for (auto& candidate : statement.slots) {
    if (candidate->prepared && candidate->state == CursorSlot::State::Free) return candidate.get();
  }
  // A slot whose CLOSE is still pending is taken only when no free prepared slot exists.
  for (auto& candidate : statement.slots) {
    if (candidate->prepared && candidate->state == CursorSlot::State::ClosePending) return candidate.get();
  }
  return nullptr;
}

void BindParameters(std::span<const SqlBind> inputs, bool convert, std::vector<std::string>& texts,
                    std::vector<const char*>& params) {
  texts.clear();
  params.clear();
  texts.reserve(inputs.size());
  for (const SqlBind& bind : inputs) {
    if (bind.kind == SqlBind::Kind::Integer) {
      texts.push_back(std::to_string(bind.integer));
    } else {
      // A Null bind also gets an entry here, so texts[i] lines up with inputs[i].
      AppendSentText(bind.text, convert, texts.emplace_back());
    }
  }
  // Pointers are taken only after every text is built.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    params.push_back(inputs[i].kind == SqlBind::Kind::Null ? nullptr : texts[i].c_str());
  }
}

}  // namespace zx::pg
