/*
 * Maps the DBMS name a driver reports to an Engine and rewrites the program's Oracle statement
 * texts into each engine's dialect with `?` placeholders. TranslateForOdbc chooses the rewrite per
 * engine and fills `order`, the input each `?` takes. PostgreSQL text goes first through the
 * PostgreSQL translator, then through DollarsToQuestionMarks, which leaves quoted parts and `--`
 * comments untouched.
 */
#include "sql/odbc/odbc_dialect.h"

#include <cctype>

#include "sql/odbc/mariadb_dialect.h"
#include "sql/oracle_sql.h"

namespace zx::odbc {

namespace {

// Strings of different lengths never match; otherwise each byte is compared after std::tolower.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The index where the quoted part that begins at `at` with `quote` ends
// (past its closing quote; a doubled quote stays inside).
std::size_t PastQuoted(std::string_view text, std::size_t at, char quote) {
  // Starts past the opening quote; a doubled quote skips both characters. An unclosed quote runs
  // to the end of `text`, so the rest is copied unchanged.
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return text.size();
}

}  // namespace

std::optional<Engine> EngineOf(std::string_view dbmsName) {
  static constexpr struct {
    std::string_view name;
    Engine engine;
  } kNames[] = {{"Oracle", Engine::kOracle},
                {"PostgreSQL", Engine::kPostgres},
                {"MariaDB", Engine::kMariaDb},
                {"MySQL", Engine::kMariaDb}};
  for (const auto& known : kNames) {
    // The whole name must match, so "PostgreSQL 16" gives no engine; "mysql" gives kMariaDb.
    if (EqualsIgnoringCase(dbmsName, known.name)) return known.engine;
  }
  return std::nullopt;
}

std::string_view EngineName(Engine engine) {
  switch (engine) {
    case Engine::kOracle: return "Oracle";
    case Engine::kPostgres: return "PostgreSQL";
    case Engine::kMariaDb: return "MariaDB";
  }
  return "?";
}

bool DollarsToQuestionMarks(std::string_view text, std::string& out, std::vector<int>& order) {
  out.clear();
  order.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Copied whole, so a `$1` inside 'a$1' or "x$1" stays text.
    if (c == '\'' || c == '"') {
      const std::size_t end = PastQuoted(text, at, c);
      out.append(text.substr(at, end - at));
      at = end;
    } else if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
      // Stops before the newline, which the last branch then copies.
      const std::size_t end = text.find('\n', at);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end;
      out.append(text.substr(at, stop - at));
      at = stop;
    } else if (c == '$' && at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      std::size_t end = at + 1;
      long number = 0;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        number = number * 10 + (text[end] - '0');
        if (number > 65535) return false;
        ++end;
      }
      if (number < 1) return false;
      order.push_back(static_cast<int>(number - 1));
      out += '?';
      at = end;
    } else {
      out += c;
      ++at;
    }
  }
  return true;
}

bool TranslateForOdbc(Engine engine, std::string_view oracleText, pg::ServerText serverText,
                      std::string& text, std::vector<int>& order, bool streamKey) {
  order.clear();
  int count = 0;
  switch (engine) {
    case Engine::kPostgres: {
      std::string postgresText;
      if (!pg::TranslateForPostgres(oracleText, serverText, postgresText, count, streamKey)) return false;
      // The order follows the `$` numbers, so "$2 ... $1" gives {1, 0}.
      return DollarsToQuestionMarks(postgresText, text, order);
    }
    case Engine::kMariaDb:
      if (!TranslateForMariaDb(oracleText, text, count)) return false;
      break;
    case Engine::kOracle: {
      oracle::Tokens tokens;
      if (!oracle::Tokenize(oracleText, tokens)) return false;
      count = oracle::ReplacePlaceholders(tokens, [](int) { return std::string("?"); });
      text = oracle::Render(tokens);
      break;
    }
  }
  // The other engines take their inputs in text order: 0, 1, ... count-1.
  for (int i = 0; i < count; ++i) order.push_back(i);
  return true;
}

}  // namespace zx::odbc
