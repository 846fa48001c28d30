#include "sql/lookup_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sql/oracle_sql.h"

namespace zx {

namespace {

// Keys of the cursor's rows kept for the streams' answers: enough for the
// rows that several readers of one cursor have between them.
constexpr std::size_t kDeliveredKeys = 8192;
// Rows of one key beyond which that key is left to its statement.
constexpr std::size_t kMaxGroupRows = 4096;
// Groups of keys kept per stream for the cursor's other readers, and the
// rows they may hold together.
constexpr std::size_t kKeptGroups = 512;
constexpr std::size_t kKeptGroupRows = 4096;
// What a stream that several cursors read keeps at most for the keys they
// may still ask, whose rows it has read (the slowest cursor behind the
// fastest): beyond that the oldest go and their lookups run on their own.
constexpr std::size_t kMaxKeptGroups = 16384;
constexpr std::size_t kMaxKeptGroupRows = 16384;

// The rows of a key's answer, packed: per value its kind (one byte, with
// kUnrepresentableTag for a text shown in its printable form), then an
// integer or a real (8 bytes) or a text (its length in 4 bytes, then its
// bytes); nothing more for NULL. Made once per key however often it is
// asked.
struct KeyAnswer {
  int columns = 0;
  std::size_t rows = 0;
  std::string packed;
};

// Marks the kind byte of a text shown in its printable form.
constexpr unsigned kUnrepresentableTag = 0x80;

// The rows of an answer, then the end (1403).
class AnswerRows final : public SqlRows {
 public:
  explicit AnswerRows(std::shared_ptr<const KeyAnswer> answer) : answer_(std::move(answer)) {}

  int32_t Next() override {
    if (row_ < answer_->rows) {
      ++row_;
      Unpack();
      return sqlcode::kOk;
    }
    current_.clear();
    return sqlcode::kNoData;
  }
  int ColumnCount() const override { return answer_->columns; }
  SqlValue Column(int i) const override {
    if (i < 0 || static_cast<std::size_t>(i) >= current_.size()) return SqlValue{};
    return current_[static_cast<std::size_t>(i)];
  }
  std::string Message() const override { return std::string(); }

 private:
  // The next row's values from the packed bytes.
  void Unpack() {
    const std::string& packed = answer_->packed;
    current_.assign(static_cast<std::size_t>(answer_->columns), SqlValue{});
    for (SqlValue& value : current_) {
      const auto tag = static_cast<unsigned char>(packed[at_++]);
      value.kind = static_cast<SqlValue::Kind>(tag & ~kUnrepresentableTag);
      value.unrepresentable = (tag & kUnrepresentableTag) != 0;
      if (value.kind == SqlValue::Kind::Integer) {
        std::memcpy(&value.integer, packed.data() + at_, sizeof value.integer);
        at_ += sizeof value.integer;
      } else if (value.kind == SqlValue::Kind::Real) {
        std::memcpy(&value.real, packed.data() + at_, sizeof value.real);
        at_ += sizeof value.real;
      } else if (value.kind == SqlValue::Kind::Text) {
        uint32_t size = 0;
        std::memcpy(&size, packed.data() + at_, sizeof size);
        at_ += sizeof size;
        value.text = std::string_view(packed).substr(at_, size);
        at_ += size;
      }
    }
  }

  std::shared_ptr<const KeyAnswer> answer_;
  std::size_t row_ = 0;
  std::size_t at_ = 0;
  std::vector<SqlValue> current_;
};

static_assert(sizeof(int64_t) == 8 && sizeof(double) == 8, "a packed number takes 8 bytes");

// Adds one value to an answer's packed bytes, grown once per value.
void PackValue(std::string& packed, const SqlValue& value) {
  const std::size_t at = packed.size();
  const auto tag = static_cast<char>(static_cast<unsigned char>(value.kind) |
                                     (value.unrepresentable ? kUnrepresentableTag : 0u));
  if (value.kind == SqlValue::Kind::Integer || value.kind == SqlValue::Kind::Real) {
    packed.resize(at + 1 + 8);
    if (value.kind == SqlValue::Kind::Integer) {
      std::memcpy(packed.data() + at + 1, &value.integer, sizeof value.integer);
    } else {
      std::memcpy(packed.data() + at + 1, &value.real, sizeof value.real);
    }
  } else if (value.kind == SqlValue::Kind::Text) {
    const auto size = static_cast<uint32_t>(value.text.size());
    packed.resize(at + 1 + sizeof size + value.text.size());
    std::memcpy(packed.data() + at + 1, &size, sizeof size);
    if (size > 0) std::memcpy(packed.data() + at + 1 + sizeof size, value.text.data(), value.text.size());
  } else {
    packed.resize(at + 1);
  }
  packed[at] = tag;
}

// A value of a stream's row, held beyond the row.
struct HeldValue {
  SqlValue::Kind kind = SqlValue::Kind::Null;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
  bool unrepresentable = false;

  bool operator==(const HeldValue& other) const {
    return kind == other.kind && integer == other.integer &&
           (kind != SqlValue::Kind::Real || real == other.real) && text == other.text;
  }
};

// A row of a stream as kept: the lookup's select list, packed as an answer
// holds it, is bytes [at, at + size) of its group's rows (KeyGroup::all),
// and the further keys and the order values are held as they are.
struct HeldRow {
  std::size_t at = 0;
  std::size_t size = 0;
  std::vector<HeldValue> extra;  // keys 2.. then the order values
  // Some value the program cannot hold, or an item the stream cannot cut
  // for certain: the statement answers for the key.
  bool unsure = false;
};

// SubStr(value, start, length) for start and length of at least 1, as the
// statement gives it: the characters from `start` on (a character is a
// byte of Windows-1252) of the text as the database's functions take it (a
// padded one without its blanks at the end), NULL where none is left.
// False where the stream cannot say it for certain: a number (the database
// writes its text) and a text the program cannot hold.
bool Cut(SqlValue& value, int start, int length) {
  if (value.kind == SqlValue::Kind::Null) return true;
  if (value.kind != SqlValue::Kind::Text || value.unrepresentable) return false;
  if (value.padded) {
    while (!value.text.empty() && value.text.back() == ' ') value.text.remove_suffix(1);
    value.padded = false;
  }
  const auto first = static_cast<std::size_t>(start - 1);
  if (first >= value.text.size()) {
    value = SqlValue{};
    return true;
  }
  value.text = value.text.substr(first, static_cast<std::size_t>(length));
  return true;
}

// A key that is ASCII only: the streams answer only such keys, because a
// backend may sort a stream's keys in an order of its own that agrees with
// the byte order only where one of two keys compared is ASCII
// (SqlBackend::QueryStream). Between such keys, and between one of them
// and any other key, both orders agree.
bool AsciiKey(std::string_view key) {
  return std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The three-way comparison of two keys in byte order.
int CompareKeys(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The index of the first top-level (outside parentheses) token that is the
// word `word`, followed by the word `next` when given; tokens.size() for none.
std::size_t FindTopLevel(const oracle::Tokens& tokens, std::string_view word,
                         std::string_view next = {}) {
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (oracle::IsPunct(tokens[i], "(")) ++depth;
    if (oracle::IsPunct(tokens[i], ")")) --depth;
    if (depth == 0 && oracle::IsWord(tokens[i], word) &&
        (next.empty() || (i + 1 < tokens.size() && oracle::IsWord(tokens[i + 1], next)))) {
      return i;
    }
  }
  return tokens.size();
}

void Append(oracle::Tokens& to, const oracle::Tokens& tokens) {
  to.insert(to.end(), tokens.begin(), tokens.end());
}

// The items of tokens [begin, end) that commas outside parentheses part.
std::vector<oracle::Tokens> SplitAtCommas(const oracle::Tokens& tokens, std::size_t begin, std::size_t end) {
  std::vector<oracle::Tokens> items(1);
  int depth = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (oracle::IsPunct(tokens[i], "(")) ++depth;
    if (oracle::IsPunct(tokens[i], ")")) --depth;
    if (depth == 0 && oracle::IsPunct(tokens[i], ",")) {
      items.emplace_back();
    } else {
      items.back().push_back(tokens[i]);
    }
  }
  return items;
}

// Whether a select item is SubStr(column, start, length) of a plain column
// with integer literals start and length of at least 1; `column` its name.
bool CutItem(const oracle::Tokens& item, std::string& column, int& start, int& length) {
  using oracle::IsPunct;
  if (item.size() != 8 || !oracle::IsWord(item[0], "substr") || !IsPunct(item[1], "(") ||
      item[2].kind != oracle::TokenKind::Identifier || !IsPunct(item[3], ",") ||
      !IsPunct(item[5], ",") || !IsPunct(item[7], ")")) {
    return false;
  }
  // A word that names no column (SYSDATE, NULL, ROWNUM) stays with the
  // database, which knows what it is.
  for (const std::string_view word : {"sysdate", "systimestamp", "null", "rownum", "rowid", "user", "uid", "level"}) {
    if (oracle::IsWord(item[2], word)) return false;
  }
  const std::optional<long> from = oracle::IntegerLiteral(oracle::Tokens{item[4]});
  const std::optional<long> count = oracle::IntegerLiteral(oracle::Tokens{item[6]});
  if (!from || !count || *from < 1 || *count < 1) return false;
  column = item[2].text;
  start = static_cast<int>(*from);
  length = static_cast<int>(*count);
  return true;
}

// Replaces the select list of `tokens` (a SELECT without DISTINCT) by the
// columns its items are made of, each SubStr item by its column, once for
// all items cut from it, and sets `items`; nothing changes (`items` empty)
// when no item is cut.
void CutItemsOnClient(oracle::Tokens& tokens, std::vector<StreamItem>& items) {
  items.clear();
  const std::size_t from = FindTopLevel(tokens, "from");
  std::vector<oracle::Tokens> listed = SplitAtCommas(tokens, 1, from);
  if (std::any_of(listed.begin(), listed.end(), [](const oracle::Tokens& item) { return item.empty(); })) return;
  std::vector<oracle::Tokens> columns;
  std::vector<std::string> cutColumns;  // the columns' names, for those cut from
  bool anyCut = false;
  for (oracle::Tokens& item : listed) {
    std::string name;
    StreamItem& added = items.emplace_back();
    if (!CutItem(item, name, added.start, added.length)) {
      added.column = static_cast<int>(columns.size());
      columns.push_back(std::move(item));
      cutColumns.emplace_back();
      continue;
    }
    anyCut = true;
    const auto same = std::find_if(cutColumns.begin(), cutColumns.end(), [&name](const std::string& known) {
      return !known.empty() && oracle::EqualsIgnoreCase(known, name);
    });
    added.column = static_cast<int>(same - cutColumns.begin());
    if (same == cutColumns.end()) {
      columns.push_back(oracle::Tokens{oracle::MakeToken(oracle::TokenKind::Identifier, name, true)});
      cutColumns.push_back(name);
    }
  }
  if (!anyCut) {
    items.clear();
    return;
  }
  oracle::Tokens list;
  for (const oracle::Tokens& column : columns) {
    if (!list.empty()) list.push_back(oracle::MakeToken(oracle::TokenKind::Punct, ",", false));
    Append(list, column);
    list[list.size() - column.size()].spaceBefore = true;
  }
  tokens.erase(tokens.begin() + 1, tokens.begin() + static_cast<std::ptrdiff_t>(from));
  tokens.insert(tokens.begin() + 1, list.begin(), list.end());
}

}  // namespace

bool MakeLookupStream(std::string_view statement, std::string_view firstKey,
                      StreamedLookup& lookup) {
  using oracle::MakeToken;
  using oracle::TokenKind;
  oracle::Tokens tokens;
  if (!oracle::Tokenize(statement, tokens) || oracle::RemoveIntoClause(tokens) < 0) return false;
  if (tokens.empty() || !oracle::IsWord(tokens[0], "select")) return false;
  // The key comparisons, in placeholder order, replaced from the last on.
  std::vector<std::string> keyColumns;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Placeholder) continue;
    if (i < 2 || !oracle::IsPunct(tokens[i - 1], "=") ||
        tokens[i - 2].kind != TokenKind::Identifier ||
        (i >= 3 && oracle::IsPunct(tokens[i - 3], "."))) {
      return false;
    }
    keyColumns.push_back(tokens[i - 2].text);
    at.push_back(i - 2);
  }
  if (keyColumns.empty()) return false;
  for (std::size_t k = keyColumns.size(); k-- > 0;) {
    std::string condition;
    if (k == 0) {
      const std::size_t hole = firstKey.find("{}");
      if (hole == std::string_view::npos) return false;
      condition = std::string(firstKey.substr(0, hole)) + keyColumns[0] +
                  std::string(firstKey.substr(hole + 2));
    } else {
      condition = keyColumns[k] + " is not null";
    }
    oracle::Tokens replacement;
    if (!oracle::Tokenize(condition, replacement) || replacement.empty()) return false;
    replacement.front().spaceBefore = tokens[at[k]].spaceBefore;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at[k]),
                 tokens.begin() + static_cast<std::ptrdiff_t>(at[k] + 3));
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at[k]), replacement.begin(),
                  replacement.end());
  }

  // The statement's own ORDER BY, taken off the end, and its values.
  const std::size_t orderBy = FindTopLevel(tokens, "order", "by");
  oracle::Tokens ownOrder(tokens.begin() + static_cast<std::ptrdiff_t>(std::min(orderBy + 2, tokens.size())),
                          tokens.end());
  tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(orderBy), tokens.end());
  std::vector<oracle::Tokens> orderValues;
  if (!ownOrder.empty()) orderValues = SplitAtCommas(ownOrder, 0, ownOrder.size());
  for (oracle::Tokens& value : orderValues) {
    // Without its direction and NULL placement, which follow it.
    while (!value.empty() && (oracle::IsWord(value.back(), "asc") || oracle::IsWord(value.back(), "desc") ||
                              oracle::IsWord(value.back(), "nulls") || oracle::IsWord(value.back(), "first") ||
                              oracle::IsWord(value.back(), "last"))) {
      value.pop_back();
    }
  }

  const std::size_t listStart = tokens.size() > 1 && oracle::IsWord(tokens[1], "distinct") ? 2 : 1;
  if (FindTopLevel(tokens, "from") == tokens.size()) return false;
  if (listStart == 1 && FindTopLevel(tokens, "group", "by") == tokens.size()) {
    CutItemsOnClient(tokens, lookup.items);
  }

  // The keys in front of the select list (after DISTINCT), the order
  // values after it.
  const std::size_t from = FindTopLevel(tokens, "from");
  oracle::Tokens after;
  for (const oracle::Tokens& value : orderValues) {
    if (value.empty()) return false;
    after.push_back(MakeToken(TokenKind::Punct, ",", true));
    Append(after, value);
  }
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(from), after.begin(), after.end());
  oracle::Tokens front;
  for (const std::string& column : keyColumns) {
    front.push_back(MakeToken(TokenKind::Identifier, column, true));
    front.push_back(MakeToken(TokenKind::Punct, ",", false));
  }
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(listStart), front.begin(), front.end());

  tokens.push_back(MakeToken(TokenKind::Identifier, "order", true));
  tokens.push_back(MakeToken(TokenKind::Identifier, "by", true));
  tokens.push_back(MakeToken(TokenKind::Identifier, keyColumns[0], true));
  if (!ownOrder.empty()) {
    tokens.push_back(MakeToken(TokenKind::Punct, ",", false));
    Append(tokens, ownOrder);
  }
  lookup.statement = statement;
  lookup.stream = oracle::Render(tokens);
  lookup.keys = static_cast<int>(keyColumns.size());
  lookup.orderValues = static_cast<int>(orderValues.size());
  return true;
}

// The rows of one key of a stream, read whole.
struct KeyGroup {
  std::string key;
  std::vector<HeldRow> rows;
  bool unsure = false;  // a row the stream cannot answer for exactly
  // Every row's select list, packed as read: the answer when the key is
  // the lookup's only one, however often it is asked (null: no rows yet).
  std::shared_ptr<KeyAnswer> all;

  std::string_view Select(const HeldRow& row) const {
    return std::string_view(all->packed).substr(row.at, row.size);
  }
};

struct LookupStreams::Stream {
  enum class State { NotOpen, Open, Ended, Broken };

  Planned plan;
  // The inputs it binds, kept with it: it may outlive the cursor that
  // started it.
  std::vector<std::string> inputTexts;
  std::vector<SqlBind> inputs;
  // The streams of the cursors that read it.
  std::vector<const LookupStreams*> owners;
  State state = State::NotOpen;
  std::unique_ptr<SqlRows> rows;
  int columns = 0;
  // The groups of the keys read last that the cursor delivered, ascending:
  // several readers of one cursor (the jobs of a site run) ask the same
  // key one after the other, each a while after the stream passed it.
  std::deque<KeyGroup> groups;
  std::size_t groupRows = 0;  // rows held in `groups`
  // Groups dropped from the front of `groups` so far, and the group found
  // last (counted from the first group ever kept).
  std::size_t dropped = 0;
  mutable std::size_t foundLast = 0;
  // The row read after the groups, not yet taken (its key is larger).
  bool havePending = false;
  std::string pendingKey;
  HeldRow pending;
  std::string pendingSelect;  // its select list, packed
  std::vector<SqlValue> selected;  // the columns its items are made of, as read
  // The largest key read so far.
  bool readAny = false;
  std::string lastKey;
  // The largest key whose rows were all read (into a group or passed).
  bool consumedAny = false;
  std::string consumedKey;
  // The largest key whose rows were passed or let go; the rows of every
  // key above it up to consumedKey are in `groups` (a key read with none
  // has no rows).
  bool passedAny = false;
  std::string passedKey;
  KeyGroup none;  // the answer of a key with no rows

  // Whether a cursor reading the stream may still ask `key`.
  bool Wanted(std::string_view key) const {
    return std::any_of(owners.begin(), owners.end(),
                       [key](const LookupStreams* owner) { return owner->MayAsk(key); });
  }
  // Whether every cursor reading the stream has delivered `key` or a larger
  // one: its group may go when the stream holds many.
  bool Behind(std::string_view key) const {
    return std::all_of(owners.begin(), owners.end(), [key](const LookupStreams* owner) {
      return !owner->delivered_.empty() && CompareKeys(key, owner->delivered_.back()) <= 0;
    });
  }
  void Passed(std::string_view key) {
    if (!passedAny || CompareKeys(key, passedKey) > 0) passedKey.assign(key);
    passedAny = true;
  }

  // Reads the next row with a key into `pending`, passing the rows of keys
  // below `from` that no cursor wants without copying them; false at the
  // end of the rows or when the stream broke.
  bool ReadPending(std::string_view from) {
    if (havePending) return true;
    if (state != State::Open) return false;
    bool passing = false;  // the rows of lastKey are passed
    for (;;) {
      const int32_t rc = rows->Next();
      if (rc == sqlcode::kNoData) {
        if (columns < 0 && !TakeColumns()) return false;
        state = State::Ended;
        rows.reset();
        return false;
      }
      if (rc != sqlcode::kOk) return Break();
      if (columns < 0 && !TakeColumns()) return false;
      if (rows->ColumnCount() != columns) return Break();
      const SqlValue key = rows->Column(0);
      // No key equals NULL, and none of the program's keys (Windows-1252
      // texts) equals one the program cannot hold: such a row answers nothing.
      if (key.kind == SqlValue::Kind::Null || key.unrepresentable) continue;
      if (key.kind != SqlValue::Kind::Text) return Break();
      // Nor is one with a byte above ASCII asked here; where it sorts among
      // the others is the backend's.
      if (!AsciiKey(key.text)) continue;
      // Rows out of the key's order would make a missing key look absent.
      if (readAny && CompareKeys(key.text, lastKey) < 0) return Break();
      const bool newKey = !readAny || key.text != lastKey;
      readAny = true;
      if (newKey) {
        lastKey.assign(key.text);
        passing = !from.empty() && CompareKeys(lastKey, from) < 0 && !Wanted(lastKey);
        if (passing) Passed(lastKey);
      }
      if (passing) {
        consumedAny = true;
        consumedKey = lastKey;
        continue;
      }
      pendingKey = lastKey;
      pendingSelect.clear();
      pending.extra.clear();
      pending.unsure = false;
      const int selectEnd = columns - plan.orderValues;
      selected.clear();
      for (int i = 1; i < columns; ++i) {
        const SqlValue value = rows->Column(i);
        pending.unsure = pending.unsure || value.unrepresentable;
        if (i >= plan.keys && i < selectEnd) {
          if (plan.items.empty()) {
            PackValue(pendingSelect, value);
          } else {
            selected.push_back(value);  // read once, however many items it makes
          }
          continue;
        }
        HeldValue& held = pending.extra.emplace_back();
        held.kind = value.kind;
        held.integer = value.integer;
        held.real = value.real;
        held.text.assign(value.text);
        held.unrepresentable = value.unrepresentable;
      }
      for (const StreamItem& item : plan.items) {
        SqlValue value = selected[static_cast<std::size_t>(item.column)];
        if (item.start > 0 && !Cut(value, item.start, item.length)) pending.unsure = true;
        PackValue(pendingSelect, value);
      }
      havePending = true;
      return true;
    }
  }

  // The columns of a stream started ahead (-1 until then), known once its
  // first rows are read.
  bool TakeColumns() {
    columns = rows->ColumnCount();
    return ColumnsFit() || Break();
  }

  // The stream's rows have the keys, the order values and every column its
  // items are made of.
  bool ColumnsFit() const {
    const int made = columns - plan.keys - plan.orderValues;
    return made >= 0 && std::all_of(plan.items.begin(), plan.items.end(), [made](const StreamItem& item) {
             return item.column >= 0 && item.column < made;
           });
  }

  // The columns of the lookup's answer.
  int AnswerColumns() const {
    return plan.items.empty() ? columns - plan.keys - plan.orderValues : static_cast<int>(plan.items.size());
  }

  bool Break() {
    state = State::Broken;
    rows.reset();
    havePending = false;
    dropped += groups.size();
    groups.clear();
    groupRows = 0;
    return false;
  }

  // Where the group of `key` is in `groups`; groups.size() when none is
  // kept. The readers ask the keys in order, so the group after the one
  // found last is tried first (`groups` only grows at its back and shrinks
  // at its front), and a key beyond the last group, the one a reader asks
  // first, is not searched for.
  std::size_t KeptAt(std::string_view key) const {
    for (const std::size_t at : {foundLast, foundLast + 1}) {
      if (at >= dropped && at - dropped < groups.size() && groups[at - dropped].key == key) {
        foundLast = at;
        return at - dropped;
      }
    }
    if (groups.empty() || CompareKeys(key, groups.back().key) > 0) return groups.size();
    const auto found = std::lower_bound(groups.begin(), groups.end(), key,
                                        [](const KeyGroup& g, std::string_view k) {
                                          return CompareKeys(g.key, k) < 0;
                                        });
    if (found == groups.end() || found->key != key) return groups.size();
    const auto at = static_cast<std::size_t>(found - groups.begin());
    foundLast = dropped + at;
    return at;
  }
  // The group of `key` among those kept; null when none is.
  KeyGroup* Kept(std::string_view key) {
    const std::size_t at = KeptAt(key);
    return at < groups.size() ? &groups[at] : nullptr;
  }
  bool HasKept(std::string_view key) const { return KeptAt(key) < groups.size(); }

  // Whether the stream's rows of `key` are gone: passed or let go.
  bool Gone(std::string_view key) const { return passedAny && CompareKeys(key, passedKey) <= 0; }

  // The rows of `key` (none when the stream has none), reading on as far
  // as needed; null when the stream cannot tell. The groups of the keys a
  // cursor may still ask are kept on the way; the rows of others are passed.
  KeyGroup* Seek(std::string_view key) {
    if (KeyGroup* kept = Kept(key)) return kept;
    if (state == State::Broken) return nullptr;
    // A key read already: its rows were kept unless they are gone.
    if (consumedAny && CompareKeys(key, consumedKey) <= 0) return Gone(key) ? nullptr : &none;
    for (;;) {
      if (!ReadPending(key)) {
        if (state != State::Ended) return nullptr;
        break;  // no rows after the last one read
      }
      if (CompareKeys(pendingKey, key) >= 0) break;
      // A key read before it was asked: kept where a cursor may ask it.
      if (!(Wanted(pendingKey) ? ReadGroup(pendingKey) : PassPending())) return nullptr;
    }
    if (havePending && pendingKey == key) {
      if (!ReadGroup(std::string(key))) return nullptr;
    } else {
      AddGroup(key);
    }
    return &groups.back();
  }

  // Passes the rows of the pending row's key.
  bool PassPending() {
    const std::string key = pendingKey;
    Passed(key);
    consumedAny = true;
    consumedKey = key;
    while (havePending && pendingKey == key) {
      havePending = false;
      if (!ReadPending({}) && state == State::Broken) return false;
    }
    return true;
  }

  // Takes the rows of `key` from `pending` on into a new group.
  bool ReadGroup(std::string key) {
    KeyGroup& group = AddGroup(key);
    while (havePending && pendingKey == key) {
      if (group.rows.size() < kMaxGroupRows) {
        if (!group.all) group.all = std::make_shared<KeyAnswer>();
        HeldRow& row = group.rows.emplace_back(std::move(pending));
        row.at = group.all->packed.size();
        row.size = pendingSelect.size();
        group.all->packed += pendingSelect;
        ++group.all->rows;
        ++groupRows;
      } else {
        group.unsure = true;
      }
      havePending = false;
      if (!ReadPending({}) && state == State::Broken) {
        return false;
      }
    }
    CheckGroup(group);
    return true;
  }

  KeyGroup& AddGroup(std::string_view key) {
    // The oldest groups go when there are many and every cursor is past
    // them, or when there are too many.
    while (!groups.empty() &&
           (groups.size() >= kMaxKeptGroups || groupRows >= kMaxKeptGroupRows ||
            ((groups.size() >= kKeptGroups || groupRows >= kKeptGroupRows) && Behind(groups.front().key)))) {
      Passed(groups.front().key);
      groupRows -= groups.front().rows.size();
      groups.pop_front();
      ++dropped;
    }
    KeyGroup& group = groups.emplace_back();
    group.key.assign(key);
    consumedAny = true;
    consumedKey.assign(key);
    return group;
  }

  // A value the program cannot hold, or rows that tie in the lookup's
  // order and differ otherwise (whose order the statement leaves open),
  // make the stream's answer for the key uncertain.
  void CheckGroup(KeyGroup& group) const {
    for (const HeldRow& row : group.rows) {
      if (row.unsure) group.unsure = true;
    }
    if (plan.orderValues <= 0) return;
    const std::size_t orderFrom = static_cast<std::size_t>(plan.keys - 1);
    for (std::size_t r = 1; r < group.rows.size(); ++r) {
      const HeldRow& a = group.rows[r - 1];
      const HeldRow& b = group.rows[r];
      if (std::equal(a.extra.begin() + static_cast<std::ptrdiff_t>(orderFrom), a.extra.end(),
                     b.extra.begin() + static_cast<std::ptrdiff_t>(orderFrom), b.extra.end()) &&
          (group.Select(a) != group.Select(b) || a.extra != b.extra)) {
        group.unsure = true;
      }
    }
  }
};

LookupStreams::LookupStreams(std::vector<Planned> lookups, std::span<const SqlBind> cursorInputs,
                             SharedStreams* shared) {
  for (Planned& planned : lookups) {
    const std::span<const SqlBind> inputs = planned.bindsInputs ? cursorInputs : std::span<const SqlBind>();
    const bool runnable = !planned.backendStream.empty() && planned.keys >= 1 && planned.orderValues >= 0;
    std::shared_ptr<Stream> stream;
    if (shared != nullptr && runnable) stream = shared->Find(planned, inputs);
    if (!stream) {
      stream = std::make_shared<Stream>();
      stream->plan = std::move(planned);
      // The inputs stay as the cursor was opened with them.
      for (const SqlBind& input : inputs) stream->inputTexts.emplace_back(input.text);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        SqlBind bind = inputs[i];
        if (bind.kind == SqlBind::Kind::Text) bind.text = stream->inputTexts[i];
        stream->inputs.push_back(bind);
      }
      if (!runnable) stream->state = Stream::State::Broken;
      if (shared != nullptr && runnable) shared->Add(stream);
    }
    stream->owners.push_back(this);
    streams_.push_back(std::move(stream));
  }
}

LookupStreams::~LookupStreams() {
  for (const auto& stream : streams_) std::erase(stream->owners, this);
}

bool LookupStreams::MayAsk(std::string_view key) const {
  return delivered_.empty() || CompareKeys(key, delivered_.back()) > 0 || WasDelivered(key);
}

std::shared_ptr<LookupStreams::Stream> SharedStreams::Find(const LookupStreams::Planned& plan,
                                                           std::span<const SqlBind> inputs) {
  const auto same = [](const SqlBind& a, const SqlBind& b) {
    return a.kind == b.kind && a.integer == b.integer && a.text == b.text;
  };
  std::erase_if(streams_, [](const auto& stream) { return stream.expired(); });
  for (const auto& weak : streams_) {
    std::shared_ptr<LookupStreams::Stream> stream = weak.lock();
    const LookupStreams::Planned& other = stream->plan;
    if (other.backendStream == plan.backendStream && other.statement.data() == plan.statement.data() &&
        other.keys == plan.keys && other.orderValues == plan.orderValues &&
        std::equal(inputs.begin(), inputs.end(), stream->inputs.begin(), stream->inputs.end(), same) &&
        (stream->state == LookupStreams::Stream::State::NotOpen ||
         (stream->state == LookupStreams::Stream::State::Open && !stream->readAny && !stream->havePending))) {
      return stream;
    }
  }
  return nullptr;
}

void SharedStreams::Add(const std::shared_ptr<LookupStreams::Stream>& stream) {
  streams_.push_back(stream);
}

void LookupStreams::Start(SqlBackend& backend) {
  backend.ExpectStreams(static_cast<std::size_t>(std::count_if(
      streams_.begin(), streams_.end(), [](const auto& stream) { return stream->state == Stream::State::NotOpen; })));
  for (const auto& stream : streams_) {
    if (stream->state != Stream::State::NotOpen) continue;
    std::unique_ptr<SqlRows> rows;
    if (backend.StartStream(stream->plan.backendStream, stream->inputs, rows) != sqlcode::kOk) {
      stream->Break();
      continue;
    }
    if (!rows) return;  // the backend starts no more: the rest wait for their first use
    stream->rows = std::move(rows);
    stream->state = Stream::State::Open;
    stream->columns = -1;
  }
}

void LookupStreams::Delivered(const SqlValue& key) {
  if (key.kind != SqlValue::Kind::Text || key.unrepresentable) return;
  if (!delivered_.empty()) {
    const int order = CompareKeys(key.text, delivered_.back());
    if (order == 0) return;
    // The cursor's rows out of the key's order: the streams cannot follow.
    if (order < 0) {
      for (auto& stream : streams_) stream->Break();
      deliveredSet_.clear();
      delivered_.clear();
      foundKey_ = {};
      return;
    }
  }
  if (delivered_.size() >= kDeliveredKeys) {
    const auto end = delivered_.begin() + kDeliveredKeys / 2;
    for (auto old = delivered_.begin(); old != end; ++old) deliveredSet_.erase(*old);
    delivered_.erase(delivered_.begin(), end);
    foundKey_ = {};
  }
  deliveredSet_.insert(delivered_.emplace_back(key.text));
}

LookupStreams::Stream* LookupStreams::Find(std::string_view statement) const {
  for (const auto& candidate : streams_) {
    if (candidate->plan.statement.data() == statement.data()) return candidate.get();
  }
  return nullptr;
}

bool LookupStreams::WasDelivered(std::string_view key) const {
  if (!foundKey_.empty() && key == foundKey_) return true;
  const auto found = deliveredSet_.find(key);
  if (found == deliveredSet_.end()) return false;
  foundKey_ = *found;
  return true;
}

int LookupStreams::Fit(std::string_view statement, std::string_view key) const {
  const Stream* stream = Find(statement);
  if (stream == nullptr || stream->state == Stream::State::Broken || !AsciiKey(key) ||
      !WasDelivered(key)) {
    return -1;
  }
  if (stream->HasKept(key)) return 0;
  if (stream->consumedAny && CompareKeys(key, stream->consumedKey) <= 0) return stream->Gone(key) ? -1 : 0;
  if (stream->state == Stream::State::NotOpen) return 2;
  if (!stream->havePending || CompareKeys(stream->pendingKey, key) >= 0) return 1;
  return 3;
}

std::unique_ptr<SqlRows> LookupStreams::Answer(SqlBackend& backend, std::string_view statement,
                                               std::span<const SqlBind> inputs) {
  Stream* stream = Find(statement);
  if (stream == nullptr || stream->state == Stream::State::Broken) return nullptr;
  const Planned& plan = stream->plan;
  if (inputs.size() != static_cast<std::size_t>(plan.keys)) return nullptr;
  if (inputs[0].kind != SqlBind::Kind::Text) return nullptr;
  for (std::size_t k = 1; k < inputs.size(); ++k) {
    if (inputs[k].kind != SqlBind::Kind::Integer) return nullptr;
  }
  // Only a key of the cursor's rows: the stream holds every row of those.
  const std::string_view key = inputs[0].text;
  if (!AsciiKey(key) || !WasDelivered(key)) return nullptr;

  if (stream->state == Stream::State::NotOpen) {
    const int32_t rc = backend.QueryStream(plan.backendStream, stream->inputs, stream->rows);
    if (rc != sqlcode::kOk || !stream->rows) {
      stream->Break();
      return nullptr;
    }
    stream->columns = stream->rows->ColumnCount();
    stream->state = Stream::State::Open;
    if (!stream->ColumnsFit()) {
      stream->Break();
      return nullptr;
    }
  }
  KeyGroup* group = stream->Seek(key);
  if (group == nullptr || group->unsure || stream->columns < 0) return nullptr;

  // The rows of the key whose further keys are the inputs', without the
  // keys and the order values.
  const int selectColumns = stream->AnswerColumns();
  if (!group->all) group->all = std::make_shared<KeyAnswer>();
  group->all->columns = selectColumns;
  if (plan.keys == 1) return std::make_unique<AnswerRows>(group->all);
  auto answer = std::make_shared<KeyAnswer>();
  answer->columns = selectColumns;
  for (const HeldRow& row : group->rows) {
    bool match = true;
    for (int k = 1; k < plan.keys; ++k) {
      const HeldValue& value = row.extra[static_cast<std::size_t>(k - 1)];
      if (value.kind == SqlValue::Kind::Null) {
        match = false;
      } else if (value.kind != SqlValue::Kind::Integer) {
        return nullptr;  // compared as a number by the statement
      } else if (value.integer != inputs[static_cast<std::size_t>(k)].integer) {
        match = false;
      }
    }
    if (!match) continue;
    answer->packed += group->Select(row);
    ++answer->rows;
  }
  return std::make_unique<AnswerRows>(std::move(answer));
}

}  // namespace zx
