// The per-badge lookups answered from their streams give every writer the
// very records and messages that the lookups' own statements give, on awkward
// data: a badge in the cursor twice, two location rows for one badge, two
// balance rows, NULLs, a number column holding text, bytes 0x80..0x9F in
// badge numbers (two of them first differing there), lookup rows of badges outside the cursor and of numbers
// between two of its badges, display texts that tie in their order.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "support/odbc_fixture.h"
#include "support/pg_fixture.h"
#include "support/sqlite_fixture.h"
#include "support/writer_fixture.h"
#include "writers/dnl_functions.h"

namespace zx::test {
namespace {

std::string Badge(const std::string& number, const std::string& sal = "'S1'", int liz = 1) {
  return "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr, AswSal, AswSpr, AswLiz, AswMnd) VALUES ('" +
         number + "', '2000-01-01 00:00:00', 'P', " + sal + ", 1, " + std::to_string(liz) + ", 1);\n" +
         "INSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('" + number + "', 1);\n";
}

std::string Rows(const std::string& table, const std::string& columns, const std::string& values) {
  return "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ");\n";
}

// T1 reads every badge (a badge-text terminal), T2 the badges of licence 2.
std::string Site() {
  std::string sql;
  sql += Rows("Zdx1140Trm", "TrmNam, TrmMod, TrmSal, TrmSpr, TrmMnd, TrmLiz", "'T1', '7744-010', 'S1', 1, 1, 1");
  sql += Rows("Zdx1140Trm", "TrmNam, TrmMod, TrmSal, TrmSpr, TrmMnd, TrmLiz", "'T2', 'M', 'S1', 1, 1, 1");
  sql += Rows("Zdx115Tfz", "TfzTrm, TfzLiz, TfzMnd", "'T2', 2, 1");
  for (const char* t : {"'T1'", "'T2'"}) {
    sql += Rows("Zdx401Zls", "ZlsTrm, ZlsLes", std::string(t) + ", 1");
    sql += Rows("MGSST35P", "M35Trm, M35Bkl, M35Bch", std::string(t) + ", 'A', '0'");
    sql += Rows("MGSST35P", "M35Trm, M35Bkl, M35Bch", std::string(t) + ", 'Z', '1'");
  }
  sql += Rows("Zdx113Sto", "StoNum, StoKtx", "1, 'NRD'");
  sql += Rows("Zdx113Sto", "StoNum, StoKtx", "2, NULL");
  // The message set's texts: fields 1 and 2, and field 3 twice (a tie in
  // their order with different labels). Their value codes name values the
  // records show (a balance value, a balance text, the date), so that a
  // code answered for the wrong field changes the file.
  int key = 1;
  for (const auto& [lfd, label, code] : std::initializer_list<std::tuple<int, const char*, const char*>>{
           {1, "Urlaub", "#W2"}, {2, "Gleitzeit", "#W21"}, {3, "Rest A", "#W1"}, {3, "Rest B", "#W3"}}) {
    const std::string k = std::to_string(key++);
    sql += Rows("Zdx119Msd", "MsdSal, MsdLfd, MsdSpl, MsdAnz, MsdWrt, MsdMnd, MsdLiz",
                "'S1', " + std::to_string(lfd) + ", 1, " + k + ", " + k + ", 1, 1");
    sql += Rows("Zdx102Whl", "FtxNumSpr, FtxWhl, FtxSpr, FtxT50", "220001, " + k + ", 1, '" + label + "'");
    sql += Rows("Zdx102Whl", "FtxNumSpr, FtxWhl, FtxSpr, FtxT10", "220002, " + k + ", 1, '" + code + "'");
  }
  // Badges 100..139 with classes, balances and (all but every fifth) the
  // licence of T2; the number of each seventh has a byte of 0x80..0x9F.
  for (int i = 100; i < 140; ++i) {
    std::string number = std::to_string(i);
    // (Bytes that Windows-1252 defines: 0x81, 0x8D, 0x8F, 0x90 and 0x9D it does not.)
    constexpr unsigned char kHigh[] = {0x80, 0x8A, 0x9C, 0x9F, 0x8C};
    if (i % 7 == 0) number += static_cast<char>(kHigh[(i / 7) % 5]);
    sql += Badge(number, i % 9 == 0 ? "'S2'" : "'S1'", i % 5 == 0 ? 1 : 2);
    sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'" + number + "', '" + (i % 2 ? "A" : "Z") + "'");
    if (i % 3 == 0) sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'" + number + "', NULL");
    if (i % 4 != 0) {
      // Balances whose sign and value the streams cut as the statement
      // does: a sign alone, more digits than the value takes, blanks at
      // the end, a value without a sign.
      std::string w02 = "'+" + std::to_string(i) + "'";
      std::string w03 = "NULL";
      if (i == 101) w02 = "'-'";
      if (i == 102) w02 = "'+1234567890123'";
      if (i == 103) w02 = "'+7 '";
      if (i == 105) w03 = "'7 '";
      sql += Rows("O2002TSW", "TswIdn, TswW01, TswW02, TswW03, TswF01",
                  "'" + number + "', " + std::to_string(i) + ", " + w02 + ", " + w03 + ", 'F'");
    }
  }
  // In the cursor twice: a second badge row of the same number.
  sql += "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr, AswSal, AswSpr, AswLiz, AswMnd) VALUES "
         "('110', '2001-01-01 00:00:00', 'P2', 'S1', 1, 2, 1);\n";
  // Two location rows: the badge is in the cursor twice and its location
  // lookup fails with its own code.
  sql += Rows("Zdx113Awv", "AwvNum, AwvSto", "'120', 2");
  // Two balance rows: that lookup fails for the badge alone.
  sql += Rows("O2002TSW", "TswIdn, TswW02", "'125', '+9'");
  // Rows of badges the cursor does not hold: expired, and between two of its numbers.
  sql += "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswGbi, AswPnr) VALUES "
         "('115x', '2000-01-01 00:00:00', '2000-02-01 00:00:00', 'P');\n";
  sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'115x', 'A'");
  sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'1005', 'A'");
  sql += Rows("O2002TSW", "TswIdn, TswW02", "'1005', '+1'");
  sql += Rows("Zdx113Awv", "AwvNum, AwvSto", "'1005', 1");
  // A number with the characters an array or a quoted literal would need escaped.
  sql += Badge("13\"q\\,{}");
  sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'13\"q\\,{}', 'A'");
  sql += Rows("O2002TSW", "TswIdn, TswW02", "'13\"q\\,{}', '+7'");
  // Two numbers that differ first in a byte above ASCII, one of 0x80..0x9F
  // (U+20AC) and one above (U+00E9): their bytes and their code points sort
  // them the other way round.
  for (const std::string number : {"150\x80", "150\xE9"}) {
    sql += Badge(number);
    sql += Rows("Zdx301Awb", "AwbAsw, AwbBkl", "'" + number + "', 'A'");
    sql += Rows("O2002TSW", "TswIdn, TswW02", "'" + number + "', '+5'");
  }
  // A badge without any lookup rows, with a NULL message set.
  sql += Badge("199", "NULL");
  return sql;
}

// A number column holding text, which only the embedded database keeps.
const std::string kTextInNumberColumn = Rows("O2002TSW", "TswIdn, TswW01, TswW02", "'131', 'x1', '+1'");

// Balances in a fixed-width column, which the server pads with blanks and
// its functions take without them.
const std::string kPaddedBalances = "ALTER TABLE O2002TSW ALTER COLUMN TswW02 TYPE character(16);\n";

void ExpectStreamsAnswerAsStatements(const std::function<int32_t(SqlSession&)>& connect,
                                     const char* what) {
  for (const DnlFunction& function : DnlFunctions()) {
    for (const char* terminalName : {"T1", "T2"}) {
      const std::string name = std::string(what) + ", " + std::string(function.name) + ", " + terminalName;
      WriterRun runs[2];
      int64_t streamed[2] = {0, 0};
      for (const bool streams : {false, true}) {
        SqlSession session;
        ASSERT_EQ(connect(session), 0) << name;
        session.UseStreams(streams);
        const TerminalParams terminal = ReadTestTerminal(session, terminalName);
        StringSink sink;
        runs[streams] = RunWriter(function.writer, session, terminal, sink, true);
        streamed[streams] = session.StreamedAnswers();
      }
      EXPECT_EQ(streamed[0], 0) << name;
      EXPECT_GT(streamed[1], 20) << name << ": the streams answered next to nothing";
      EXPECT_EQ(runs[1].result, runs[0].result) << name;
      EXPECT_EQ(runs[1].out, runs[0].out) << name;
      EXPECT_EQ(runs[1].dnl, runs[0].dnl) << name;
    }
  }
}

TEST(LookupStreams, EveryWriterGetsWhatTheStatementsGive) {
  SqliteDatabase lite(Site() + kTextInNumberColumn);
  ASSERT_TRUE(lite.ok()) << lite.error();
  ExpectStreamsAnswerAsStatements([&lite](SqlSession& s) { return lite.Connect(s); },
                                  "embedded database");

  PgDatabase pg(Site() + kPaddedBalances);
  ZX_REQUIRE_PG(pg);
  ExpectStreamsAnswerAsStatements([&pg](SqlSession& s) { return pg.Connect(s); }, "server");

  // Through psqlODBC, whose streams' keys sort in the server's order too.
  const PgOdbcDatabase odbc(Site() + kPaddedBalances);
  ZX_REQUIRE_DB(odbc);
  ExpectStreamsAnswerAsStatements([&odbc](SqlSession& s) { return odbc.Connect(s); }, "server through ODBC");
}

// A stream sends a column once for the items SubStr(column, start, length)
// cut from it, and cuts them as it reads; an item of any other form, and
// every item under DISTINCT, stays with the database.
TEST(LookupStreams, SubstringsCutFromTheirColumn) {
  struct Case {
    std::string_view statement;
    std::string_view stream;
    std::vector<std::array<int, 3>> items;  // column, start, length
  };
  const Case cases[] = {
      {"select TswW01 ,substr(TswW02,1,1) ,SubStr(TswW02,2,9) ,substr(TswW03, 0, 2) ,substr(tsww02,3,1) "
       "from O2002TSW where TswIdn=:b0",
       "select TswIdn, TswW01, TswW02, substr(TswW03, 0, 2) from O2002TSW where TswIdn is not null "
       "order by TswIdn",
       {{0, 0, 0}, {1, 1, 1}, {1, 2, 9}, {2, 0, 0}, {1, 3, 1}}},
      {"select distinct substr(TswW02,1,1) from O2002TSW where TswIdn=:b0",
       "select distinct TswIdn, substr(TswW02,1,1) from O2002TSW where TswIdn is not null order by TswIdn",
       {}},
      {"select substr(sysdate,1,4) ,substr(TswW02,1,TswW03) from O2002TSW where TswIdn=:b0",
       "select TswIdn, substr(sysdate,1,4) ,substr(TswW02,1,TswW03) from O2002TSW where TswIdn is not "
       "null order by TswIdn",
       {}},
  };
  for (const Case& c : cases) {
    StreamedLookup lookup;
    ASSERT_TRUE(MakeLookupStream(c.statement, "{} is not null", lookup)) << c.statement;
    EXPECT_EQ(lookup.stream, c.stream);
    std::vector<std::array<int, 3>> items;
    for (const StreamItem& item : lookup.items) items.push_back({item.column, item.start, item.length});
    EXPECT_EQ(items, c.items) << c.statement;
  }
}

// Two cursors of one session over different badges (licence 1, licence 2:
// every other number), whose lookup's stream is the same statement: they
// read one stream. The first cursor is read to its end before the second
// begins, so the stream reads the second's numbers (more than a stream
// keeps for one cursor) long before it is asked them; it keeps their rows
// for it, and every answer is the statement's.
TEST(LookupStreams, CursorsOfOneSessionReadOneStream) {
  std::string rows;
  constexpr int kBadges = 1200;
  for (int i = 0; i < kBadges; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "B%04d", i);
    rows += Badge(number, "'S1'", 1 + i % 2);
    if (i % 3 != 0) rows += Rows("Zdx301Awb", "AwbAsw, AwbBkl", std::string("'") + number + "', 'A'");
    if (i % 4 == 0) rows += Rows("Zdx301Awb", "AwbAsw, AwbBkl", std::string("'") + number + "', 'Z'");
  }
  SqliteDatabase lite(rows);
  ASSERT_TRUE(lite.ok()) << lite.error();
  constexpr std::string_view kLookup = "select AwbBkl from Zdx301Awb where AwbAsw=:b0 order by AwbBkl";
  StreamedLookup lookup;
  ASSERT_TRUE(MakeLookupStream(kLookup, "{} is not null", lookup));
  // Each badge number of both cursors in turn with its lookup's rows.
  const auto readBoth = [&](bool streams, int64_t& answered, int64_t& statements) {
    SqlSession session;
    EXPECT_EQ(lite.Connect(session), 0);
    session.UseStreams(streams);
    const SqlCounters before = session.Counters();
    std::string seen;
    SqlCursor cursors[2];
    for (int liz = 1; liz <= 2; ++liz) {
      const std::string text = "select AswNum from Zdx301Asw where AswLiz=" + std::to_string(liz) + " order by AswNum";
      EXPECT_EQ(cursors[liz - 1].Open(session, text, {}, std::span(&lookup, 1)), 0);
    }
    for (SqlCursor& cursor : cursors) {
      std::array<char, 256> number{};
      const HostVar badge[] = {StringVar(number.data(), 256)};
      while (cursor.Fetch(badge) == 0) {
        seen += number.data();
        SqlCursor classes;
        EXPECT_EQ(classes.Open(session, kLookup, badge), 0);
        std::array<char, 11> bkl{};
        const HostVar out[] = {StringVar(bkl.data(), 11)};
        int32_t rc = 0;
        while ((rc = classes.Fetch(out)) == 0) seen += std::string(" ") + bkl.data();
        seen += " end " + std::to_string(rc) + "\n";
      }
    }
    answered = session.StreamedAnswers();
    statements = session.Counters().statements - before.statements;
    return seen;
  };
  int64_t answered[2] = {0, 0};
  int64_t statements[2] = {0, 0};
  const std::string alone = readBoth(false, answered[0], statements[0]);
  const std::string streamed = readBoth(true, answered[1], statements[1]);
  EXPECT_EQ(streamed, alone);
  // Every badge's lookup from the one stream: the two cursors and the stream.
  EXPECT_EQ(statements[0], 2 + kBadges);
  EXPECT_EQ(answered[1], kBadges);
  EXPECT_EQ(statements[1], 2 + 1);
}
}  // namespace
}  // namespace zx::test
