/*
 * Splits an Oracle statement text into tokens, lets callers rewrite the token list, and joins it
 * back into text with Render. Each token records its kind, its text as written, a placeholder's
 * indicator, and whether whitespace or a comment came before it. Most rewriters build a new list
 * `out` by moving tokens across, so they consume their input. A replacement's first token takes
 * the spaceBefore of the token it replaces, which keeps Render's spacing. Several helpers count
 * parentheses so that they act only at one nesting level.
 */
#include "sql/oracle_sql.h"

#include <cstddef>

namespace zx::oracle {

namespace {

// Only ASCII is recognised here and in the helpers below. A byte above 127, such as a Windows-1252
// letter, is neither space, letter nor digit, so Tokenize makes it a one-byte Punct token.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentStart(char c) { return IsLetter(c) || c == '_'; }
// Oracle allows $ and # inside unquoted names.
bool IsIdentPart(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$' || c == '#'; }

// Only a-z changes, so EqualsIgnoreCase compares every other byte exactly.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of a quoted run starting at text[pos] (the opening quote), with the
// quote doubled inside; 0 when the closing quote is missing.
std::size_t QuotedLength(std::string_view text, std::size_t pos) {
  // Example: for 'it''s' at pos 0, the quotes at 3 and 4 are skipped as a pair, 's' is at 5, and
  // the unpaired quote at 6 gives a length of 7, both quotes included.
  const char quote = text[pos];
  std::size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1 - pos;
    }
    ++i;
  }
  return 0;
}

// Length of a placeholder name after its colon (":b0" -> 2), 0 when none.
std::size_t PlaceholderNameLength(std::string_view text, std::size_t pos) {
  // Digits may come first, so ":1" has a name of length 1. For ":b0:b1" at the position after the
  // first colon, the loop stops at the second ':' and gives 2.
  std::size_t i = pos;
  while (i < text.size() && (IsIdentPart(text[i]))) ++i;
  return i - pos;
}

// Index of the ')' that closes the '(' at `open`, or tokens.size().
std::size_t MatchingParen(const Tokens& tokens, std::size_t open) {
  // tokens[open] must be the '(' itself so that depth starts at 1. Example: for ( a ( b ) ) with
  // open 0, depth runs 1, 2, 1, 0 and index 5 is returned.
  int depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (IsPunct(tokens[i], "(")) {
      ++depth;
    } else if (IsPunct(tokens[i], ")")) {
      if (--depth == 0) return i;
    }
  }
  return tokens.size();
}

bool IsNameToken(const Token& token) {
  return token.kind == TokenKind::Identifier || token.kind == TokenKind::QuotedIdentifier;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

Token MakeToken(TokenKind kind, std::string text, bool spaceBefore) {
  Token token;
  token.kind = kind;
  token.text = std::move(text);
  token.spaceBefore = spaceBefore;
  return token;
}

// Only an unquoted Identifier matches, so "INTO" in quotes or the string 'INTO' is never taken as
// a keyword.
bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::Identifier && EqualsIgnoreCase(token.text, word);
}

bool IsPunct(const Token& token, std::string_view punct) {
  return token.kind == TokenKind::Punct && token.text == punct;
}

// The `space` flag carries across any run of whitespace and comments to the next real token. On a
// false return, `tokens` keeps what was read so far.
bool Tokenize(std::string_view text, Tokens& tokens) {
  tokens.clear();
  bool space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSpace(c)) {
      space = true;
      ++i;
      continue;
    }
    // The comment runs up to the '\n' but stops before it; the next pass reads the newline as
    // whitespace. A comment at the end of the text needs no newline.
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      space = true;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
      space = true;
      continue;
    }

    Token token;
    token.spaceBefore = space;
    space = false;
    std::size_t length = 1;
    // An identifier takes $ and # only after its first character, so a leading '#' is a Punct
    // token.
    if (IsIdentStart(c)) {
      token.kind = TokenKind::Identifier;
      while (i + length < text.size() && IsIdentPart(text[i + length])) ++length;
    } else if (c == '"' || c == '\'') {
      token.kind = c == '"' ? TokenKind::QuotedIdentifier : TokenKind::String;
      length = QuotedLength(text, i);
      if (length == 0) return false;
    } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      // A number that starts with '.' takes no second '.'. For "1.5.2", "1.5" is read, and then
      // ".2" becomes a Number of its own.
      token.kind = TokenKind::Number;
      while (i + length < text.size() && IsDigit(text[i + length])) ++length;
      if (c != '.' && i + length < text.size() && text[i + length] == '.') {
        ++length;
        while (i + length < text.size() && IsDigit(text[i + length])) ++length;
      }
      // An exponent only when digits follow it: "1e5", "2.5E-3".
      if (i + length < text.size() && (text[i + length] == 'e' || text[i + length] == 'E')) {
        // Example "2.5E-3": length is 3 at 'E', e skips '-' to the '3', and the length becomes 6.
        // For "1ex" no digit follows, so "1" stays a Number and "ex" becomes an Identifier.
        std::size_t e = i + length + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && IsDigit(text[e])) {
          while (e < text.size() && IsDigit(text[e])) ++e;
          length = e - i;
        }
      }
    } else if (c == ':' && PlaceholderNameLength(text, i + 1) > 0) {
      // Example ":b0:b1": length is 3, next is the second colon, the indicator is ":b1", and i
      // moves 6 bytes on. The token is stored here because its text is already set.
      token.kind = TokenKind::Placeholder;
      length = 1 + PlaceholderNameLength(text, i + 1);
      const std::size_t next = i + length;
      if (next < text.size() && text[next] == ':' && PlaceholderNameLength(text, next + 1) > 0) {
        const std::size_t indicatorLength = 1 + PlaceholderNameLength(text, next + 1);
        token.indicator = std::string(text.substr(next, indicatorLength));
        token.text = std::string(text.substr(i, length));
        i = next + indicatorLength;
        tokens.push_back(std::move(token));
        continue;
      }
    } else {
      token.kind = TokenKind::Punct;
      // Only these pairs form one token. ":=" becomes two tokens, and Render joins them back
      // because the '=' has no spaceBefore.
      static constexpr std::string_view kPairs[] = {"<>", "<=", ">=", "!=", "^=", "||", "=>"};
      if (i + 1 < text.size()) {
        for (std::string_view pair : kPairs) {
          if (text.substr(i, 2) == pair) {
            length = 2;
            break;
          }
        }
      }
    }
    token.text = std::string(text.substr(i, length));
    i += length;
    tokens.push_back(std::move(token));
  }
  return true;
}

// Whitespace or a comment before the first token adds no leading blank, and any run of them
// becomes one blank. A placeholder's indicator is written directly after its name.
std::string Render(const Tokens& tokens) {
  std::string text;
  for (const Token& token : tokens) {
    if (token.spaceBefore && !text.empty()) text += ' ';
    text += token.text;
    text += token.indicator;
  }
  return text;
}

// Only the first INTO at depth 0 is handled. Example: in SELECT a , b INTO :b0:b1 , :b2 FROM t,
// the tokens from INTO through :b2 are erased and 2 is returned. FROM keeps a blank because INTO's
// spaceBefore is ORed onto it.
int RemoveIntoClause(Tokens& tokens) {
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (IsPunct(tokens[i], "(")) ++depth;
    if (IsPunct(tokens[i], ")")) --depth;
    if (depth != 0 || !IsWord(tokens[i], "INTO")) continue;
    // INTO :b0:b1, :b2:b3 ... : placeholders separated by commas.
    std::size_t end = i + 1;
    int targets = 0;
    while (end < tokens.size() && tokens[end].kind == TokenKind::Placeholder) {
      ++targets;
      ++end;
      if (end < tokens.size() && IsPunct(tokens[end], ",") && end + 1 < tokens.size() &&
          tokens[end + 1].kind == TokenKind::Placeholder) {
        ++end;
      } else {
        break;
      }
    }
    // INSERT INTO t also ends here with -1, because a name rather than a placeholder follows INTO.
    if (targets == 0) return -1;
    const bool space = tokens[i].spaceBefore;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                 tokens.begin() + static_cast<std::ptrdiff_t>(end));
    if (i < tokens.size()) tokens[i].spaceBefore = tokens[i].spaceBefore || space;
    return targets;
  }
  return 0;
}

// Repeated names are listed again, and the name is given without its indicator (":b0" for
// ":b0:b1").
std::vector<std::string> Placeholders(const Tokens& tokens) {
  std::vector<std::string> names;
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::Placeholder) names.push_back(token.text);
  }
  return names;
}

// afterDot looks at the output so far, and beforeDotOrCall at the next input token. With name X,
// "t.X", "X.c" and "X(" stay as they are, while "X + 1" is replaced. An empty replacement deletes
// the identifier together with its spaceBefore.
int ReplaceIdentifier(Tokens& tokens, std::string_view name, const Tokens& replacement) {
  int count = 0;
  Tokens out;
  out.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool afterDot = !out.empty() && IsPunct(out.back(), ".");
    const bool beforeDotOrCall =
        i + 1 < tokens.size() && (IsPunct(tokens[i + 1], ".") || IsPunct(tokens[i + 1], "("));
    if (IsWord(tokens[i], name) && !afterDot && !beforeDotOrCall) {
      for (std::size_t k = 0; k < replacement.size(); ++k) {
        Token token = replacement[k];
        if (k == 0) token.spaceBefore = tokens[i].spaceBefore;
        out.push_back(std::move(token));
      }
      ++count;
    } else {
      out.push_back(std::move(tokens[i]));
    }
  }
  tokens = std::move(out);
  return count;
}

// Arguments are rewritten before the rewriter sees the call. For NVL(NVL(a,b),c), the inner call
// is rewritten first and is counted too.
int RewriteCalls(Tokens& tokens, std::string_view name, const CallRewriter& rewrite) {
  int count = 0;
  Tokens out;
  out.reserve(tokens.size());
  std::size_t i = 0;
  while (i < tokens.size()) {
    const bool afterDot = !out.empty() && IsPunct(out.back(), ".");
    if (!IsWord(tokens[i], name) || afterDot || i + 1 >= tokens.size() ||
        !IsPunct(tokens[i + 1], "(")) {
      out.push_back(std::move(tokens[i]));
      ++i;
      continue;
    }
    const std::size_t close = MatchingParen(tokens, i + 1);
    // Once the parentheses fail to balance, no later call in the text is rewritten.
    if (close == tokens.size()) {  // unbalanced: leave the rest as it is
      for (; i < tokens.size(); ++i) out.push_back(std::move(tokens[i]));
      break;
    }
    // Split the arguments at the commas of this call's level.
    std::vector<Tokens> args;
    // With "f()", close is i+2 and the rewriter gets no arguments. "f(a,)" gives a second argument
    // that is empty.
    if (close > i + 2) {
      args.emplace_back();
      int depth = 0;
      for (std::size_t k = i + 2; k < close; ++k) {
        if (IsPunct(tokens[k], "(")) ++depth;
        if (IsPunct(tokens[k], ")")) --depth;
        // The separating commas are dropped here and rebuilt below without spaceBefore. Each
        // argument keeps its own first token's spaceBefore, so "f(a, b)" renders as before.
        if (depth == 0 && IsPunct(tokens[k], ",")) {
          args.emplace_back();
          continue;
        }
        args.back().push_back(tokens[k]);
      }
    }
    for (Tokens& arg : args) count += RewriteCalls(arg, name, rewrite);
    Tokens replacement;
    if (rewrite(args, replacement)) {
      for (std::size_t k = 0; k < replacement.size(); ++k) {
        if (k == 0) replacement[k].spaceBefore = tokens[i].spaceBefore;
        out.push_back(std::move(replacement[k]));
      }
      ++count;
    } else {
      // Unchanged call, with its (possibly rewritten) arguments.
      out.push_back(std::move(tokens[i]));
      out.push_back(std::move(tokens[i + 1]));
      for (std::size_t a = 0; a < args.size(); ++a) {
        if (a > 0) out.push_back(MakeToken(TokenKind::Punct, ",", false));
        for (Token& token : args[a]) out.push_back(std::move(token));
      }
      out.push_back(std::move(tokens[close]));
    }
    i = close + 1;
  }
  tokens = std::move(out);
  return count;
}

// Changes only the text in place, so the token stays an Identifier. The check for a preceding '.'
// reads the input tokens, because nothing has been moved yet.
int RenameCalls(Tokens& tokens, std::string_view name, std::string_view newName) {
  int count = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const bool afterDot = i > 0 && IsPunct(tokens[i - 1], ".");
    if (IsWord(tokens[i], name) && !afterDot && IsPunct(tokens[i + 1], "(")) {
      tokens[i].text = std::string(newName);
      ++count;
    }
  }
  return count;
}

// Matches only when there is no whitespace around the dot, and only if the qualifier is not itself
// preceded by '.'. Example: with qualifier s, "s.a.b" becomes "a.b": the loop skips past a, and
// the next '.' and b are copied.
int DropQualifier(Tokens& tokens, std::string_view qualifier) {
  int count = 0;
  Tokens out;
  out.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool qualifies = IsWord(tokens[i], qualifier) && i + 2 < tokens.size() &&
                           IsPunct(tokens[i + 1], ".") && IsNameToken(tokens[i + 2]) &&
                           !tokens[i + 1].spaceBefore && !tokens[i + 2].spaceBefore &&
                           !(!out.empty() && IsPunct(out.back(), "."));
    if (qualifies) {
      Token name = std::move(tokens[i + 2]);
      name.spaceBefore = tokens[i].spaceBefore;
      out.push_back(std::move(name));
      i += 2;
      ++count;
    } else {
      out.push_back(std::move(tokens[i]));
    }
  }
  tokens = std::move(out);
  return count;
}

// Only the first name of a dotted chain is listed, so "s.t.c" gives "s". The duplicate check is
// exact, so "S.x" and "s.x" give two entries. Quoted names keep their quotes.
std::vector<std::string> Qualifiers(const Tokens& tokens) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (!IsNameToken(tokens[i]) || !IsPunct(tokens[i + 1], ".") || !IsNameToken(tokens[i + 2])) {
      continue;
    }
    if (i > 0 && IsPunct(tokens[i - 1], ".")) continue;
    bool known = false;
    for (const std::string& name : names) known = known || name == tokens[i].text;
    if (!known) names.push_back(tokens[i].text);
  }
  return names;
}

// Every ORDER BY is handled, including those in subqueries, because no depth is tracked outside
// the item loop. The extra 8 reserved slots leave room for suffix tokens a rewriter adds.
int RewriteOrderBy(Tokens& tokens, const OrderItemRewriter& rewrite) {
  int count = 0;
  Tokens out;
  out.reserve(tokens.size() + 8);
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (!(IsWord(tokens[i], "ORDER") && i + 1 < tokens.size() && IsWord(tokens[i + 1], "BY"))) {
      out.push_back(std::move(tokens[i]));
      ++i;
      continue;
    }
    out.push_back(std::move(tokens[i]));
    out.push_back(std::move(tokens[i + 1]));
    i += 2;
    // Items run to a comma of the list's level; the list ends at a ')' that
    // closes an enclosing parenthesis or at the end of the text.
    bool listEnds = false;
    while (!listEnds && i < tokens.size()) {
      OrderItem item;
      int depth = 0;
      bool inSuffix = false;
      while (i < tokens.size()) {
        const Token& token = tokens[i];
        if (IsPunct(token, "(")) ++depth;
        // This ')' is not consumed. The outer loop copies it on the next pass.
        if (IsPunct(token, ")")) {
          if (depth == 0) {
            listEnds = true;
            break;
          }
          --depth;
        }
        if (depth == 0 && IsPunct(token, ",")) break;
        // From the first ASC, DESC or NULLS at depth 0, the rest of the item is suffix. "a DESC
        // NULLS FIRST" gives expression [a], with descending and hasNullsOrdering set.
        if (depth == 0 && (IsWord(token, "ASC") || IsWord(token, "DESC") || IsWord(token, "NULLS"))) {
          inSuffix = true;
        }
        if (inSuffix) {
          if (IsWord(token, "DESC")) item.descending = true;
          if (IsWord(token, "NULLS")) item.hasNullsOrdering = true;
          item.suffix.push_back(token);
        } else {
          item.expression.push_back(token);
        }
        ++i;
      }
      // An item such as a bare DESC is not passed to the rewriter and is not counted.
      if (item.expression.empty()) {  // nothing recognisable: keep as written
        for (Token& token : item.suffix) out.push_back(std::move(token));
      } else {
        rewrite(item);
        ++count;
        for (Token& token : item.expression) out.push_back(std::move(token));
        for (Token& token : item.suffix) out.push_back(std::move(token));
      }
      if (i < tokens.size() && IsPunct(tokens[i], ",") && !listEnds) {
        out.push_back(std::move(tokens[i]));
        ++i;
      } else {
        listEnds = true;
      }
    }
  }
  tokens = std::move(out);
  return count;
}

// Example: "a" becomes "a NULLS LAST" and "a DESC" becomes "a DESC NULLS FIRST". MakeToken's
// default spaceBefore puts a blank before each added word.
void AppendOracleNullsOrdering(OrderItem& item) {
  if (item.hasNullsOrdering) return;
  item.suffix.push_back(MakeToken(TokenKind::Identifier, "NULLS"));
  item.suffix.push_back(MakeToken(TokenKind::Identifier, item.descending ? "FIRST" : "LAST"));
  item.hasNullsOrdering = true;
}

// The i+1 bound means that an ORDER which is the last token is not found.
std::size_t TopLevelOrderBy(const Tokens& tokens) {
  int depth = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (IsPunct(tokens[i], "(")) ++depth;
    if (IsPunct(tokens[i], ")")) --depth;
    if (depth == 0 && IsWord(tokens[i], "ORDER") && IsWord(tokens[i + 1], "BY")) return i;
  }
  return tokens.size();
}

// The copy `items` is passed to RewriteOrderBy only to look at each item, and is then discarded. A
// name such as "t.a", a number or a quoted name makes namesOnly false. Example: SELECT DISTINCT a
// FROM t ORDER BY a renders as SELECT * FROM (SELECT DISTINCT a FROM t) zx_sorted ORDER BY a.
bool WrapDistinctForOrdering(Tokens& tokens, bool& keysAllowed) {
  keysAllowed = true;
  const std::size_t orderBy = TopLevelOrderBy(tokens);
  const bool distinct = tokens.size() >= 2 && IsWord(tokens[0], "SELECT") && IsWord(tokens[1], "DISTINCT");
  if (!distinct || orderBy == tokens.size()) return true;
  Tokens items(tokens.begin() + static_cast<std::ptrdiff_t>(orderBy), tokens.end());
  bool namesOnly = true;
  RewriteOrderBy(items, [&namesOnly](OrderItem& item) {
    namesOnly = namesOnly && item.expression.size() == 1 &&
                item.expression.front().kind == TokenKind::Identifier;
  });
  if (!namesOnly) {
    keysAllowed = false;
    return true;
  }
  Tokens wrapped;
  // These fixed texts contain no quote or comment, so Tokenize returns true for them.
  if (!Tokenize("SELECT * FROM (", wrapped)) return false;
  wrapped.insert(wrapped.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(orderBy));
  Tokens alias;
  if (!Tokenize(") zx_sorted", alias)) return false;
  wrapped.insert(wrapped.end(), alias.begin(), alias.end());
  wrapped.insert(wrapped.end(), tokens.begin() + static_cast<std::ptrdiff_t>(orderBy), tokens.end());
  tokens = std::move(wrapped);
  return true;
}

// "-3" and "- 3" both give two tokens, so a sign is accepted only as the first of exactly two
// tokens. "1.5" and "1e5" fail the digit check. Nine digits are at most 999999999, which fits a
// 32-bit long. Example: ["-", "12"] gives -12.
std::optional<long> IntegerLiteral(const Tokens& arg) {
  std::size_t at = 0;
  bool negative = false;
  if (arg.size() == 2 && (IsPunct(arg[0], "-") || IsPunct(arg[0], "+"))) {
    negative = IsPunct(arg[0], "-");
    at = 1;
  }
  if (arg.size() != at + 1 || arg[at].kind != TokenKind::Number) return std::nullopt;
  const std::string& digits = arg[at].text;
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool HasPlaceholder(const Tokens& tokens) {
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::Placeholder) return true;
  }
  return false;
}

// Each occurrence gets the next index, even when a name repeats: ":b0 = :b0" calls syntax(0) and
// then syntax(1). Turning the token into Punct hides it from Placeholders and HasPlaceholder, so a
// second call returns 0.
int ReplacePlaceholders(Tokens& tokens, const std::function<std::string(int index)>& syntax) {
  int index = 0;
  for (Token& token : tokens) {
    if (token.kind != TokenKind::Placeholder) continue;
    token.kind = TokenKind::Punct;
    token.text = syntax(index++);
    token.indicator.clear();
  }
  return index;
}

}  // namespace zx::oracle
