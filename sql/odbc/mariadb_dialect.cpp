#include "sql/odbc/mariadb_dialect.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sql/oracle_sql.h"

namespace zx::odbc {

namespace {

// The tokens of `text` as the replacement of a call; false when the text
// cannot be tokenized (the call then stays as it was).
bool Replace(const std::string& text, oracle::Tokens& replacement) {
  return oracle::Tokenize(text, replacement) && !replacement.empty();
}

// An argument that is a number or NULL as written, never the empty text.
bool IsNumberOrNull(const oracle::Tokens& arg) {
  return (arg.size() == 1 &&
          (arg[0].kind == oracle::TokenKind::Number || oracle::IsWord(arg[0], "NULL"))) ||
         oracle::IntegerLiteral(arg).has_value();
}

// trunc(x): of a date the day at 00:00:00, of a number the number cut
// toward zero. SYSDATE's day is a constant of the statement, which the
// server can compare with an index. For any other argument the server is
// asked which it is: a date (or datetime) reads as text that begins with a
// year and a dash, which no number does. An argument holding a placeholder
// is taken as a number, since it must not be named twice.
bool RewriteTrunc(const std::vector<oracle::Tokens>& args, oracle::Tokens& replacement) {
  if (args.size() != 1 || args[0].empty()) return false;
  const oracle::Tokens& arg = args[0];
  if (arg.size() == 1 && oracle::IsWord(arg[0], "SYSDATE")) {
    return Replace("CAST(CAST(NOW() AS DATE) AS DATETIME)", replacement);
  }
  const std::string x = oracle::Render(arg);
  if (oracle::IntegerLiteral(arg) || oracle::HasPlaceholder(arg)) {
    return Replace("TRUNCATE(" + x + ", 0)", replacement);
  }
  return Replace("CASE WHEN CONCAT(" + x + ") REGEXP '^[0-9][0-9][0-9][0-9]-' THEN CAST(CAST(" + x +
                     " AS DATE) AS DATETIME) ELSE TRUNCATE(" + x + ", 0) END",
                 replacement);
}

// The DATE_FORMAT pattern of an Oracle date format ('yyyymmdd'), as a
// quoted literal; none when the format has an element other than YYYY MM
// DD HH24 HH12 HH MI SS and separators.
std::optional<std::string> DateFormatPattern(const oracle::Tokens& arg) {
  if (arg.size() != 1 || arg[0].kind != oracle::TokenKind::String) return std::nullopt;
  const std::string& quoted = arg[0].text;
  const std::string format = oracle::ToUpperAscii(quoted.substr(1, quoted.size() - 2));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kElements{{
      {"YYYY", "%Y"},
      {"HH24", "%H"},
      {"HH12", "%h"},
      {"HH", "%h"},
      {"MM", "%m"},
      {"MI", "%i"},
      {"DD", "%d"},
      {"SS", "%s"},
  }};
  std::string pattern = "'";
  std::size_t at = 0;
  while (at < format.size()) {
    bool matched = false;
    for (const auto& [element, conversion] : kElements) {
      if (format.compare(at, element.size(), element) == 0) {
        pattern += conversion;
        at += element.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char c = format[at];
    if (std::string_view(" -/:.,;").find(c) == std::string_view::npos) return std::nullopt;
    pattern += c;
    ++at;
  }
  return pattern + "'";
}

// TO_CHAR(d, 'format'): DATE_FORMAT with the same elements.
bool RewriteToChar(const std::vector<oracle::Tokens>& args, oracle::Tokens& replacement) {
  if (args.size() != 2 || args[0].empty()) return false;
  const std::optional<std::string> pattern = DateFormatPattern(args[1]);
  if (!pattern) return false;
  return Replace("DATE_FORMAT(" + oracle::Render(args[0]) + ", " + *pattern + ")", replacement);
}

// SubStr(s, p [, n]) with Oracle's results, written so that every argument
// is named once (an argument may hold a placeholder, which binds once). The
// server's SUBSTR already counts a negative position from the end and gives
// the empty text for a position before the beginning or past the end and
// for a length below 1; that empty text becomes NULL. What is left is
// position 0, which Oracle counts as 1 and the server as "nothing", and
// fractions, which Oracle cuts and the server rounds. For a position that
// is not a literal the chain of one-argument steps maps 0 to 1 and keeps
// NULL: NULL -> 0.5 (no integer), 0 -> NULL -> 1, 0.5 -> NULL.
bool RewriteSubstr(const std::vector<oracle::Tokens>& args, oracle::Tokens& replacement) {
  if (args.size() != 2 && args.size() != 3) return false;
  for (const oracle::Tokens& arg : args) {
    if (arg.empty()) return false;
  }
  std::string start;
  if (const std::optional<long> position = oracle::IntegerLiteral(args[1])) {
    start = std::to_string(*position == 0 ? 1 : *position);
  } else {
    start = "NULLIF(IFNULL(NULLIF(IFNULL(TRUNCATE(" + oracle::Render(args[1]) +
            ", 0), 0.5), 0), 1), 0.5)";
  }
  std::string length;
  if (args.size() == 3) {
    const std::optional<long> fixed = oracle::IntegerLiteral(args[2]);
    if (fixed && *fixed < 1 && !oracle::HasPlaceholder(args[0]) && !oracle::HasPlaceholder(args[1])) {
      return Replace("CAST(NULL AS CHAR)", replacement);
    }
    length = ", " + (fixed ? std::to_string(*fixed) : "TRUNCATE(" + oracle::Render(args[2]) + ", 0)");
  }
  return Replace("NULLIF(SUBSTR(" + oracle::Render(args[0]) + ", " + start + length + "), '')",
                 replacement);
}

// NVL(a, b): b where a is NULL or the empty text (Oracle has no empty
// text). A number or NULL stays as it is; so does an argument with a
// placeholder (the session binds an empty text as NULL, and it must not be
// named twice). Otherwise the empty text is told by its length, which keeps
// a's type (a number is never empty) and counts a blank as a character.
bool RewriteNvl(const std::vector<oracle::Tokens>& args, oracle::Tokens& replacement) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) return false;
  const std::string value = oracle::Render(args[0]);
  const std::string otherwise = oracle::Render(args[1]);
  if (IsNumberOrNull(args[0]) || oracle::HasPlaceholder(args[0])) {
    return Replace("COALESCE(" + value + ", " + otherwise + ")", replacement);
  }
  return Replace("COALESCE(IF(CHAR_LENGTH(" + value + ") > 0, " + value + ", NULL), " + otherwise + ")",
                 replacement);
}

// One ORDER BY item x becomes three keys in its direction: first whether x
// is NULL (the server sorts NULL first ascending, Oracle last), then a text
// that sorts as x's Windows-1252 bytes when x is text (the server calls the
// character set of a number or a date "binary": NULL there, so that x alone
// decides), then x itself. The text is x in latin1 (Windows-1252) in its
// byte collation, whatever character set the column has. NULLS FIRST/LAST
// decide the first key where the item names them. An item that is a column
// position or holds a placeholder stays as written. False when the keys
// cannot be tokenized.
bool AddOracleOrderKeys(oracle::OrderItem& item) {
  if (item.expression.size() == 1 && item.expression[0].kind == oracle::TokenKind::Number) return true;
  if (oracle::HasPlaceholder(item.expression)) return true;
  bool nullsFirst = item.descending;
  for (std::size_t i = 0; i + 1 < item.suffix.size(); ++i) {
    if (oracle::IsWord(item.suffix[i], "NULLS")) nullsFirst = oracle::IsWord(item.suffix[i + 1], "FIRST");
  }
  const std::string x = oracle::Render(item.expression);
  const std::string direction = item.descending ? " DESC" : "";
  oracle::Tokens keys;
  if (!oracle::Tokenize(x + " IS NULL" + (nullsFirst ? " DESC" : "") + ", CASE WHEN CHARSET(" + x +
                            ") <> 'binary' THEN CONVERT(" + x +
                            " USING latin1) END COLLATE latin1_nopad_bin" + direction + ", " + x +
                            direction,
                        keys) ||
      keys.empty()) {
    return false;
  }
  keys.front().spaceBefore = item.expression.front().spaceBefore;
  item.expression = std::move(keys);
  item.suffix.clear();
  item.hasNullsOrdering = true;
  return true;
}

// Unquoted names in lower case (the schema's tables are), as Oracle folds
// them to upper case.
void FoldNames(oracle::Tokens& tokens) {
  for (oracle::Token& token : tokens) {
    if (token.kind != oracle::TokenKind::Identifier) continue;
    for (char& c : token.text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
}

}  // namespace

bool TranslateForMariaDb(std::string_view oracleText, std::string& mariaText, int& parameterCount) {
  oracle::Tokens tokens;
  if (!oracle::Tokenize(oracleText, tokens)) return false;
  const std::vector<std::string> inputs = oracle::Placeholders(tokens);
  // trunc before SYSDATE, which trunc(SYSDATE) recognises.
  oracle::RewriteCalls(tokens, "trunc", RewriteTrunc);
  oracle::Tokens now;
  if (!oracle::Tokenize("NOW()", now)) return false;
  oracle::ReplaceIdentifier(tokens, "SYSDATE", now);
  oracle::RewriteCalls(tokens, "TO_CHAR", RewriteToChar);
  oracle::RewriteCalls(tokens, "SubStr", RewriteSubstr);
  oracle::RewriteCalls(tokens, "NVL", RewriteNvl);
  bool keysAllowed = true;
  if (!oracle::WrapDistinctForOrdering(tokens, keysAllowed)) return false;
  bool ordered = true;
  if (keysAllowed) {
    oracle::RewriteOrderBy(tokens, [&ordered](oracle::OrderItem& item) {
      ordered = AddOracleOrderKeys(item) && ordered;
    });
  }
  if (!ordered) return false;
  FoldNames(tokens);
  // Every input is still one `?` in its place: the inputs bind in order.
  if (oracle::Placeholders(tokens) != inputs) return false;
  parameterCount = oracle::ReplacePlaceholders(tokens, [](int) { return std::string("?"); });
  mariaText = oracle::Render(tokens);
  return true;
}

std::span<const std::string_view> MariaDbSessionSetup() {
  static constexpr std::string_view kSetup[] = {
      // `||` concatenates and "Name" is a name, as in Oracle; a backslash in
      // a literal is a plain character; a value that does not fit is an error.
      "SET SESSION sql_mode = 'PIPES_AS_CONCAT,ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES,"
      "NO_ENGINE_SUBSTITUTION'",
      // SYSDATE (NOW()) is the local time of the server's machine.
      "SET SESSION time_zone = 'SYSTEM'",
      // Literals and inputs in single bytes, Windows-1252, in the schema's
      // byte collation (trailing blanks count). The driver itself sets the
      // character set of the connection (CHARSET=latin1 of its connection
      // text) and refuses SET NAMES.
      "SET SESSION collation_connection = 'latin1_nopad_bin'",
  };
  return kSetup;
}

}  // namespace zx::odbc
