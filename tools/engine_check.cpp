/*
 * Checks that the connected database and driver answer the program's own statements and writers as
 * it needs. Run first takes a valid terminal name, then runs every Probe in list order, and
 * earlier results supply later inputs: the badge cursors give the badge number, and the text
 * cursors give the text numbers for the code lookups. Each DNL function is then written twice into
 * memory, with lookup streams on and off, and the two files and message streams are compared.
 * Every failed statement, failed writer or difference counts as one finding, and the count is
 * returned.
 */
#include "tools/engine_check.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/fixed_text.h"
#include "queries/statements.h"
#include "queries/terminal_lookup.h"
#include "queries/terminal_params.h"
#include "tools/explain_statements.h"
#include "tools/explain_support.h"
#include "writers/dnl_functions.h"
#include "writers/run_context.h"

namespace zx::explain {

namespace {

// Size of every text buffer bound as input or output here.
constexpr int32_t kTextLength = 256;
// Both prefixes are eight characters wide, so the purposes line up in the report.
constexpr std::string_view kOk = "OK      ";
constexpr std::string_view kFinding = "BEFUND  ";

// One statement as the program runs it: SELECT ... INTO or a cursor, its
// outputs ('S' text, 'I' integer) in select-list order and its inputs ('T'
// terminal name, 'B' badge number, 'R' the highest reader number, 'L' the
// number of a display text) in placeholder order.
struct Probe {
  std::string_view statement;
  bool into;
  std::string_view outputs;
  std::string_view inputs;
};

// Thirteen badge cursor outputs, all text except the eighth. Statement takes the badge number from
// the first.
constexpr std::string_view kBadgeColumns = "SSSSSSSISSSIS";

// Built once on first call. The order matters: every statement with a 'B' input comes after both
// badge cursors, and each 'L' statement comes after the text cursor that sets its number.
const std::vector<Probe>& Probes() {
  namespace st = statements;
  // The balance statement has 41 outputs, all read as text.
  static const std::string balance(41, 'S');
  static const std::vector<Probe> probes = {
      {st::kSelectTerminal, true, "SS", "T"},
      {st::kCountAssignments, true, "I", "T"},
      {st::kCountTerminalNames, true, "I", "T"},
      {st::kCountAssignmentNames, true, "I", "T"},
      {st::kBadgeCursorAssigned, false, kBadgeColumns, "T"},
      {st::kBadgeCursorAll, false, kBadgeColumns, ""},
      {st::kCountTimeRights, true, "I", "TB"},
      {st::kReaders, false, "IS", "TR"},
      {st::kAccessClasses, false, "S", "TB"},
      {st::kTerminalRights, false, "SS", "T"},
      {st::kBadgeClasses, false, "S", "B"},
      {st::kLocationText, true, "S", "B"},
      {st::kBalanceData, true, balance, "B"},
      {st::kTerminalTexts, false, "IISS", "T"},
      {st::kTerminalTextCode, true, "S", "TL"},
      {st::kBadgeTexts, false, "IISS", "B"},
      {st::kBadgeTextCode, true, "S", "BL"},
  };
  return probes;
}

// What a statement gave: its code and its first row.
struct Outcome {
  // Stays kOk only if Execute never ran the statement; otherwise it holds the last code seen.
  int32_t code = sqlcode::kOk;
  int64_t rows = 0;
  // texts and numbers both have one slot per output, and each slot is filled only in the vector
  // that matches its kind.
  std::vector<std::array<char, kTextLength>> texts;
  std::vector<int32_t> numbers;
};

class EngineCheck {
 public:
  EngineCheck(SqlSession& session, std::string& text) : session_(session), text_(text) {}

  int Run() {
    PickTerminal();
    for (const Probe& probe : Probes()) Statement(probe);
    Line("Eingaben: Terminal " + Utf8(terminal_) + (terminalFound_ ? "" : " (Ersatzwert)") +
         ", Ausweis " + Utf8(badge_) + (badgeFound_ ? "" : " (Ersatzwert)") + ".");
    Functions();
    if (findings_ == 0) {
      Line("Keine Befunde: Datenbank und Treiber geben, was das Programm braucht.");
    } else {
      Line(std::to_string(findings_) + " Befund(e).");
    }
    return findings_;
  }

 private:
  // Appends the line with a newline; the lines are not counted.
  void Line(const std::string& line) { text_ += line + "\n"; }
  void Finding(const std::string& line) {
    ++findings_;
    Line(std::string(kFinding) + line);
  }

  // The first valid terminal; a dummy name when there is none (or the table
  // cannot be read: the terminal statements then say why).
  void PickTerminal() {
    // Only a row with a non-empty name is taken. If ReadRows fails or finds none, terminal_ keeps
    // its default value and terminalFound_ stays false.
    TextRows rows;
    if (ReadRows(session_, kTerminalNames, {}, 1, rows) == sqlcode::kOk) {
      for (const auto& row : rows) {
        if (row[0].empty()) continue;
        terminal_ = row[0];
        terminalFound_ = true;
        break;
      }
    }
  }

  // Binds each output to the matching slot of the Outcome and each input in placeholder order.
  // terminal_ and badge_ are bound by pointer and are not changed until Execute has returned.
  Outcome Execute(const Probe& probe) {
    Outcome outcome;
    outcome.texts.assign(probe.outputs.size(), {});
    outcome.numbers.assign(probe.outputs.size(), 0);
    std::vector<HostVar> outputs;
    for (std::size_t i = 0; i < probe.outputs.size(); ++i) {
      outputs.push_back(probe.outputs[i] == 'I' ? IntegerVar(&outcome.numbers[i])
                                                : StringVar(outcome.texts[i].data(), kTextLength));
    }
    // Bound for 'R': the highest reader number passed to the readers statement.
    int32_t readers = 11;
    std::vector<HostVar> inputs;
    for (const char kind : probe.inputs) {
      switch (kind) {
        case 'T': inputs.push_back(StringIn(terminal_.c_str(), kTextLength)); break;
        case 'B': inputs.push_back(StringIn(badge_.c_str(), kTextLength)); break;
        case 'R': inputs.push_back(IntegerVar(&readers)); break;
        // Only 'L' reaches this branch. It binds terminalText_ when the probe's first input is 'T'
        // (as in "TL") and badgeText_ otherwise (as in "BL").
        default: inputs.push_back(IntegerVar(probe.inputs[0] == 'T' ? &terminalText_ : &badgeText_));
      }
    }
    if (probe.into) {
      outcome.code = session_.SelectInto(probe.statement, outputs, inputs);
      // SELECT INTO counts one row on kOk and none on kNoData or a failure.
      if (outcome.code == sqlcode::kOk) outcome.rows = 1;
      return outcome;
    }
    // A cursor is read to its end; the first row stays in the outputs.
    SqlCursor cursor;
    // If Open fails, the loop does not run, so the Outcome keeps the open code with zero rows.
    outcome.code = cursor.Open(session_, probe.statement, inputs);
    std::vector<std::array<char, kTextLength>> texts(probe.outputs.size());
    std::vector<int32_t> numbers(probe.outputs.size(), 0);
    std::vector<HostVar> later;
    for (std::size_t i = 0; i < probe.outputs.size(); ++i) {
      later.push_back(probe.outputs[i] == 'I' ? IntegerVar(&numbers[i])
                                              : StringVar(texts[i].data(), kTextLength));
    }
    while (outcome.code == sqlcode::kOk) {
      // The first fetch fills the Outcome's buffers, and later fetches go into scratch buffers, so
      // the first row survives while the rest are counted.
      outcome.code = cursor.Fetch(outcome.rows == 0 ? outputs : later);
      if (outcome.code == sqlcode::kOk) ++outcome.rows;
    }
    if (cursor.IsOpen()) cursor.Close();
    return outcome;
  }

  void Statement(const Probe& probe) {
    const Outcome outcome = Execute(probe);
    const std::string purpose(statements::PurposeOf(probe.statement));
    // kNoData only means no row, so only other codes count as findings.
    if (outcome.code != sqlcode::kOk && outcome.code != sqlcode::kNoData) {
      Finding(purpose + ": " + Failure(session_, outcome.code));
      return;
    }
    Line(std::string(kOk) + purpose + ": " +
         (outcome.rows == 0 ? std::string("keine Zeile")
                            : std::to_string(outcome.rows) + (outcome.rows == 1 ? " Zeile" : " Zeilen")));
    if (outcome.rows == 0) return;
    // The first row gives the inputs of the statements after it.
    if (probe.statement == statements::kBadgeCursorAssigned ||
        probe.statement == statements::kBadgeCursorAll) {
      // Only the first non-empty badge number is kept. When the assigned-badges cursor yields one,
      // the all-badges cursor does not replace it.
      if (!badgeFound_ && outcome.texts[0][0] != '\0') {
        badge_ = std::string(FieldText(outcome.texts[0]));
        badgeFound_ = true;
      }
    } else if (probe.statement == statements::kTerminalTexts) {
      // The first row's first number becomes the input for the next terminal text code lookup.
      terminalText_ = outcome.numbers[0];
    } else if (probe.statement == statements::kBadgeTexts) {
      badgeText_ = outcome.numbers[0];
    }
  }

  // One writer run into memory: the file's bytes and every line it printed.
  struct WriterRun {
    bool ok = false;
    std::string bytes;
    std::string messages;
    // Difference in the session's streamed answer count before and after the run.
    int64_t streamed = 0;  // lookups answered from their streams
    int failures = 0;      // statements that failed within the run
    // Purpose and SQL code of the first failed statement; any later failures are only counted.
    std::string firstFailure;
  };

  WriterRun Write(const DnlFunction& function, const TerminalParams& params, bool streams) {
    // The observer and the stream switch are set on the shared session, and they are reset to no
    // observer and streams on before returning. Each run therefore starts from the same state no
    // matter which mode ran before.
    session_.UseStreams(streams);
    WriterRun result;
    MemorySink sink;
    std::string reasons;
    Diagnostics diagnostics(&result.messages, &reasons, true);
    // The writer gets its own copy of params, so changes made during the streamed run cannot reach
    // the run without streams.
    TerminalParams terminal = params;
    RunContext run{session_, sink, diagnostics};
    const int64_t before = session_.StreamedAnswers();
    // A writer goes on past a failed lookup; the observer counts them.
    session_.SetFailureObserver([&result](const SqlStatus& status, std::string_view statement) {
      // The post-increment counts every failure but records the text only on the first one.
      if (result.failures++ > 0) return;
      const std::string_view purpose = statements::PurposeOf(statement);
      result.firstFailure = (purpose.empty() ? std::string("Anweisung") : std::string(purpose)) +
                            ": SQL-Code " + std::to_string(status.code) + " (" +
                            Utf8(status.message) + ")";
    });
    result.ok = function.writer(run, terminal) != 0;
    session_.SetFailureObserver(nullptr);
    result.streamed = session_.StreamedAnswers() - before;
    session_.UseStreams(true);
    result.bytes = sink.Bytes();
    // The reasons collected separately are appended after the messages, so both enter the
    // comparison.
    result.messages += reasons;
    return result;
  }

  // Index of the first differing byte, or the shorter length when one string starts the other. For
  // example, "abc" against "abd" gives 2, which the report shows as byte 3.
  static std::size_t FirstDifference(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
  }

  // Returns the line that holds the byte at offset. In "a\nbc", offset 3 gives "bc", while offset
  // 1, the newline itself, gives "a", the line that newline ends.
  static std::string LineAt(std::string_view text, std::size_t offset) {
    const std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t from = (start == std::string_view::npos || offset == 0) ? 0 : start + 1;
    const std::size_t end = text.find('\n', from);
    return Utf8(text.substr(from, end == std::string_view::npos ? text.npos : end - from));
  }

  void Functions() {
    TerminalParams params{};
    // The params are zeroed and the name is set before ReadTerminal fills the rest from
    // Zdx1140Trm. Without a found terminal the functions are not compared at all.
    FillTerminalParamsWithZeros(params);
    SetField(params.TrmNam, terminal_);
    const int32_t code = terminalFound_ ? ReadTerminal(session_, params) : sqlcode::kNoData;
    if (code != sqlcode::kOk) {
      Line("DNL-Funktionen nicht verglichen: kein lesbares gültiges Terminal in Zdx1140Trm.");
      return;
    }
    for (const DnlFunction& function : DnlFunctions()) {
      const std::string name(function.name);
      const WriterRun streamed = Write(function, params, true);
      const WriterRun single = Write(function, params, false);
      if (!streamed.ok || !single.ok) {
        // When both runs failed, the streamed one is reported. The last byte of its messages
        // selects the line that ends there.
        const WriterRun& failed = streamed.ok ? single : streamed;
        Finding(name + (streamed.ok ? " ohne" : " mit") + " Streams fehlgeschlagen: " +
                LineAt(failed.messages, failed.messages.empty() ? 0 : failed.messages.size() - 1));
        continue;
      }
      // Failed statements are a finding of their own, but the bytes and messages are still
      // compared.
      if (streamed.failures > 0 || single.failures > 0) {
        const WriterRun& failed = streamed.failures > 0 ? streamed : single;
        Finding(name + (streamed.failures > 0 ? " mit" : " ohne") + " Streams: " +
                std::to_string(failed.failures) + " Anweisung(en) fehlgeschlagen, zuerst " +
                failed.firstFailure);
      }
      if (streamed.bytes != single.bytes) {
        const std::size_t at = FirstDifference(streamed.bytes, single.bytes);
        Finding(name + ": die Datei mit Streams (" + std::to_string(streamed.bytes.size()) +
                " Bytes) und ohne (" + std::to_string(single.bytes.size()) +
                " Bytes) unterscheiden sich ab Byte " + std::to_string(at + 1));
      } else if (streamed.messages != single.messages) {
        const std::size_t at = FirstDifference(streamed.messages, single.messages);
        Finding(name + ": Meldungen mit und ohne Streams unterscheiden sich: '" +
                LineAt(streamed.messages, at) + "' / '" + LineAt(single.messages, at) + "'");
      } else if (streamed.failures == 0 && single.failures == 0) {
        Line(std::string(kOk) + name + ": mit und ohne Streams gleich (" +
             std::to_string(streamed.bytes.size()) + " Bytes, " +
             std::to_string(streamed.streamed) + " Antworten aus Streams)");
      }
    }
  }

  SqlSession& session_;
  std::string& text_;
  int findings_ = 0;
  // Placeholder name used when no valid terminal is found; the report marks it as a substitute
  // value.
  std::string terminal_ = "ZEPRINK-PRUEFUNG";
  std::string badge_ = "0";
  bool terminalFound_ = false;
  bool badgeFound_ = false;
  // Text numbers used by the code lookups until a text cursor returns a first row.
  int32_t terminalText_ = 1;
  int32_t badgeText_ = 1;
};

}  // namespace

// Returns the number of findings; the check itself never reports failure.
int CheckEngine(SqlSession& session, std::string& text) {
  EngineCheck check(session, text);
  return check.Run();
}

}  // namespace zx::explain
