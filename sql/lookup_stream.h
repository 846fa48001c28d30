// Lookups answered from ordered streams. A caller that reads a cursor
// ordered by a key (its first column) and runs a lookup for each row, keyed
// by that row's key, names the lookup when it opens the cursor. The session
// then runs, once, the lookup's stream: the same lookup for every key at
// once, ordered by the key. It reads the stream forward as the cursor's
// keys advance, as a merge join does, and answers each run of the lookup
// from the stream's rows of that key, with the rows and the end the
// lookup's own statement gives. Where the stream cannot say the answer for
// certain, the lookup runs on its own, as without a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sql/sql_backend.h"

namespace zx {

// An item of a lookup's select list as its stream gives it: a column of
// the stream's rows (counted after the keys), whole, or cut from it as
// SubStr(column, start, length) with literal start and length of at least
// 1 cuts it (the stream sends such a column once, however many items are
// cut from it, and the database computes none of them).
struct StreamItem {
  int column = 0;
  int start = 0;  // 0: the whole value
  int length = 0;
};

// A lookup and its stream, as the caller describes them.
//
// The lookup's inputs, in placeholder order, are its keys, each compared
// with `=` in its statement: the first a text, the cursor's first column;
// any further ones integers. The stream's select list is: the keys (as
// columns), then the lookup's select list (or, with `items`, the columns
// its items are made of), then the values its ORDER BY sorts by
// (`orderValues` of them). Its rows are ordered by the first key,
// in the backend's order for streams (byte order wherever an ASCII key is
// compared, SqlBackend::QueryStream), then by the lookup's own order, and
// it holds every row the lookup gives for any key of the cursor's rows,
// with the cursor's inputs (or with none: then its rows do not depend on
// them, and cursors of other inputs may read it too). Only keys of ASCII
// characters are answered from a stream; any other runs its lookup on its
// own.
struct StreamedLookup {
  std::string_view statement;  // the lookup, as callers run it
  std::string stream;          // the stream's statement
  int keys = 1;                // inputs of the lookup, columns of the stream
  int orderValues = 0;         // at the end of the stream's select list
  std::vector<StreamItem> items;  // empty: one column per item, as they are
};

// Makes the stream of a lookup from its statement: each key comparison
// `column=:bN` (every placeholder of the statement, in order, must be one)
// is replaced, the first by `firstKey` with "{}" standing for its column
// (e.g. "{} is not null"), the others by "column is not null"; the key
// columns go in front of the select list and the values of its ORDER BY
// after it; the rows are ordered by the first key, then in the statement's
// own order. An item SubStr(column, start, length) with literal start and
// length of at least 1 becomes the column, cut from it as the stream's rows
// are read (`items`), except under DISTINCT or GROUP BY, whose rows the
// items themselves make. False when the statement is not of that form.
bool MakeLookupStream(std::string_view statement, std::string_view firstKey,
                      StreamedLookup& lookup);

class SharedStreams;

// The streams of one cursor (SqlCursor::Open names its lookups).
class LookupStreams {
 public:
  // `lookups` as the caller named them, with the statements' texts as the
  // session keeps them and their stream texts as the backend runs them
  // (empty: the text cannot be run; that lookup is never streamed).
  struct Planned {
    std::string_view statement;  // the session's copy, compared by address
    std::string backendStream;
    int keys = 1;
    int orderValues = 0;
    std::vector<StreamItem> items;
    bool bindsInputs = true;  // the stream binds the cursor's inputs (else none)
  };
  // `shared`, when given, holds the streams of the session's other cursors:
  // a stream of the same text and inputs that has read nothing yet is read
  // by both cursors, once (it must outlive this).
  LookupStreams(std::vector<Planned> lookups, std::span<const SqlBind> cursorInputs,
                SharedStreams* shared = nullptr);
  ~LookupStreams();
  LookupStreams(const LookupStreams&) = delete;
  LookupStreams& operator=(const LookupStreams&) = delete;

  // Starts the streams the backend runs ahead (SqlBackend::StartStream),
  // before the cursor is run; the others wait for their first use.
  void Start(SqlBackend& backend);

  // Notes the key of a row the cursor delivered (its first column).
  void Delivered(const SqlValue& key);

  // How well the stream of `statement` fits asking it for `key` now: -1 it
  // cannot answer it; 0 it holds the key's rows; 1 they come next; 2 the
  // stream is still to be run; 3 it must pass rows of other keys first
  // (which its own cursor's readers may still want). The session asks the
  // cursor that fits best.
  int Fit(std::string_view statement, std::string_view key) const;

  // The answer of `statement` with these inputs from its stream: rows that
  // give what the statement would give, or null when the stream cannot say
  // it for certain (the caller then runs the statement).
  std::unique_ptr<SqlRows> Answer(SqlBackend& backend, std::string_view statement,
                                  std::span<const SqlBind> inputs);

 private:
  friend class SharedStreams;
  struct Stream;
  Stream* Find(std::string_view statement) const;
  bool WasDelivered(std::string_view key) const;
  // Whether the cursor may still ask `key`: it delivered it, or it may
  // deliver it yet (nothing delivered so far, or only smaller keys).
  bool MayAsk(std::string_view key) const;
  std::vector<std::shared_ptr<Stream>> streams_;
  // Keys the cursor delivered, ascending; the oldest go when there are many.
  // The set finds them: the session asks every open cursor for each key.
  std::deque<std::string> delivered_;
  std::unordered_set<std::string_view> deliveredSet_;  // views of delivered_
  // The key found last in it (the lookups of a row ask the same key one
  // after the other); empty when its text may be gone.
  mutable std::string_view foundKey_;
};

// The streams of a session's open cursors, for cursors opened after them
// to read along (a site run's cursors of several selections of badges that
// look up the same for every badge). A stream read by several cursors keeps
// the rows of every key that one of them may still ask, so it holds the
// keys between the slowest cursor and the fastest; beyond a bound it keeps
// only the newest, and the others' lookups run on their own.
class SharedStreams {
 public:
  SharedStreams() = default;
  SharedStreams(const SharedStreams&) = delete;
  SharedStreams& operator=(const SharedStreams&) = delete;

 private:
  friend class LookupStreams;
  // The stream of this plan and these inputs that has read nothing yet;
  // null when there is none.
  std::shared_ptr<LookupStreams::Stream> Find(const LookupStreams::Planned& plan,
                                              std::span<const SqlBind> inputs);
  void Add(const std::shared_ptr<LookupStreams::Stream>& stream);
  std::vector<std::weak_ptr<LookupStreams::Stream>> streams_;
};

}  // namespace zx
