/*
 * Turns the text of a tape into a flat list of steps, or refuses the tape with a message for each
 * bad line. ParseTape cuts the text into trimmed lines and gives them to ReadLine, which picks the
 * kind of step by the first word and either appends steps or returns a message; an empty message
 * means the line was good. The lines share one state, the key delay, which a set line changes for
 * the key lines after it, so they must be read in order. TapeQuoted goes the other way and writes
 * a text as ReadQuoted reads it.
 */
#include "tools/media/tape.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/utf8.h"

namespace tools {

namespace {

// A carriage return goes only from the back, which makes CRLF line ends read like LF ones. The
// result is a view into the caller's text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "500ms", "2s", "1.5 s": seconds, or a negative number when it is no duration.
double Duration(std::string_view text) {
  std::size_t digits = 0;
  bool dot = false;
  // A second dot ends the number, so "1.2.3s" leaves the unit ".3s" and is refused. A sign is no
  // digit either, so no valid duration is negative and -1 stays free to mean failure.
  while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) ||
                                  (text[digits] == '.' && !dot))) {
    dot = dot || text[digits] == '.';
    ++digits;
  }
  // A lone dot has no digit, and strtod would read it as 0.
  if (digits == 0 || (digits == 1 && dot)) return -1;
  std::string number(text.substr(0, digits));
  // "1.5 s" gives the number 1.5 and, once trimmed, the unit "s". A bare number has an empty unit
  // and is refused.
  std::string_view unit = Trim(text.substr(digits));
  double value = std::strtod(number.c_str(), nullptr);
  if (unit == "ms") return value / 1000;
  if (unit == "s") return value;
  return -1;
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    console::Utf8Char c = console::DecodeUtf8(text.substr(i));
    if (c.kind != console::Utf8Char::Kind::kCharacter) return false;
    i += c.length;
  }
  return true;
}

// What a key line that names no key holds, for its message: the line as it
// is, or its first character beyond ASCII by its code point.
std::string NoKey(std::string_view line) {
  // This comes first because the messages below quote the line as it is, which only works for
  // valid UTF-8. CodePageText is called just for the position it leaves in bad_at.
  if (!ValidUtf8(line)) {
    std::size_t bad_at = 0;
    CodePageText(line, &bad_at);
    return "no key: " + DescribeCodePageProblem(line, bad_at).what;
  }
  for (std::size_t i = 0; i < line.size();) {
    console::Utf8Char c = console::DecodeUtf8(line.substr(i));
    // The limit is 0x7E rather than 0x7F, so that DEL, which cannot be seen, is told by its code
    // point too.
    if (c.kind == console::Utf8Char::Kind::kCharacter && c.cp > 0x7E) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.cp));
      // "with" is added when the character is only a part of the line: a lone é is reported with
      // (U+00E9), but aé with (with U+00E9).
      return "\"" + std::string(line) + "\" (" + (c.length == line.size() ? "" : "with ") + code +
             ") is no key";
    }
    // Moves on by at least one byte, or a length of 0 would loop forever.
    i += c.length ? c.length : 1;
  }
  return "\"" + std::string(line) + "\" is no key";
}

// Reads a quoted text at the start of `text`: its UTF-8 bytes and what
// follows it, or a message.
struct Quoted {
  std::string utf8;
  // A view into the text given to ReadQuoted, valid only as long as that text.
  std::string_view rest;
  // Empty when the quoted text was read; callers test this before they use the other fields.
  std::string problem;
};
Quoted ReadQuoted(std::string_view text, std::string_view what) {
  Quoted q;
  if (text.empty() || text.front() != '"') {
    q.problem = std::string(what) + " needs the text in double quotes, as in " + std::string(what) +
                " \"Main menu\"";
    return q;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      q.utf8 += text[++i];
    } else if (text[i] == '"') {
      q.rest = Trim(text.substr(i + 1));
      return q;
    } else {
      q.utf8 += text[i];
    }
  }
  q.problem = "a text that does not end on its line: add the closing \"";
  return q;
}

// The code page 437 bytes of a quoted text, or a message.
std::optional<std::string> QuotedBytes(const std::string& utf8, std::string* problem) {
  std::size_t bad_at = 0;
  std::optional<std::string> bytes = CodePageText(utf8, &bad_at);
  if (!bytes) {
    CodePageProblem p = DescribeCodePageProblem(utf8, bad_at);
    *problem = "character " + std::to_string(p.column) + " of the text: " + p.what;
  } else if (bytes->empty()) {
    *problem = "the text is empty";
    // Turns the empty text into a failure, so callers need to test only the optional.
    bytes.reset();
  }
  return bytes;
}

// One line's steps, appended to `steps`; a message for a bad line. `delay`
// is the key delay the line begins with and leaves for the next.
std::string ReadLine(std::string_view line, int number, double* delay,
                     std::vector<TapeStep>* steps) {
  auto key_step = [&](console::Key key, double before) {
    TapeStep s;
    s.kind = TapeStep::Kind::kKey;
    s.key = key;
    s.seconds = before;
    s.line = number;
    steps->push_back(s);
  };
  // The reference points into the vector and holds only until the next push_back, so callers fill
  // the step at once. They call this after their last check, so a refused line leaves no half-made
  // step.
  auto step = [&](TapeStep::Kind kind) -> TapeStep& {
    TapeStep s;
    s.kind = kind;
    s.line = number;
    steps->push_back(s);
    return steps->back();
  };
  // Exactly two # begin a section; three or more fall through to the plain comment below. A
  // section without a title adds no step.
  if (line.substr(0, 2) == "##" && line.substr(0, 3) != "###") {
    std::string_view title = Trim(line.substr(2));
    if (!title.empty()) {
      if (!ValidUtf8(title)) return "the title is not UTF-8";
      step(TapeStep::Kind::kMarker).text = std::string(title);
    }
    return "";
  }
  // front() needs a line that is not empty; ParseTape skips the blank ones.
  if (line.front() == '#') return "";
  std::size_t space = line.find_first_of(" \t");
  std::string_view word = line.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
  if (word == "type" || word.substr(0, 5) == "type@") {
    // A plain type uses the current key delay. type@ replaces it for this line only, as *delay is
    // not written here.
    double pace = *delay;
    if (word.size() > 4) {
      pace = Duration(word.substr(5));
      if (pace < 0 || pace > kLongestTapeWait)
        return "type@ needs a pace such as type@80ms, not \"" + std::string(word) + "\"";
    }
    // ParseTape has trimmed the line, so a "type" followed only by blanks ends up here, and a
    // blank that is found always has text after it.
    if (space == std::string_view::npos) return std::string(word) + " needs the text to type";
    // What follows the one blank after the word is the text, blanks included.
    std::string_view typed = line.substr(space + 1);
    std::size_t bad_at = 0;
    std::optional<std::string> bytes = CodePageText(typed, &bad_at);
    if (!bytes) {
      CodePageProblem problem = DescribeCodePageProblem(typed, bad_at);
      return "type: character " + std::to_string(problem.column) + ": " + problem.what;
    }
    if (bytes->find('\0') != std::string::npos) return "type: NUL is no key";
    // The pace goes before every key, the first included: type@80ms Hello gives five steps of 0.08
    // seconds.
    for (char c : *bytes) key_step(console::Key(c), pace);
    return "";
  }
  // Must be tested before the plain wait, which would take "until" for a duration. The word has to
  // end after "until", so "untilx" is left to the plain wait and refused there.
  if (word == "wait" && rest.substr(0, 5) == "until" &&
      (rest.size() == 5 || rest[5] == ' ' || rest[5] == '\t')) {
    Quoted q = ReadQuoted(Trim(rest.substr(5)), "wait until");
    if (!q.problem.empty()) return q.problem;
    std::string problem;
    std::optional<std::string> bytes = QuotedBytes(q.utf8, &problem);
    if (!bytes) return "wait until: " + problem;
    double bound = kDefaultWaitUntil;
    if (!q.rest.empty()) {
      std::string_view within = q.rest;
      // The word "within" may be left out: "Done" 30s means the same. "within" with nothing after
      // it leaves an empty text, which Duration refuses.
      if (within.substr(0, 6) == "within") within = Trim(within.substr(6));
      bound = Duration(within);
      if (bound < 0)
        return "wait until \"TEXT\" takes at most \"within\" and a duration such as 30s, not \"" +
               std::string(q.rest) + "\"";
      if (bound > kLongestTapeWait) return "wait until: the bound is longer than an hour";
    }
    TapeStep& s = step(TapeStep::Kind::kWaitUntil);
    s.text = *bytes;
    s.seconds = bound;
    return "";
  }
  if (word == "wait") {
    double seconds = Duration(rest);
    if (seconds < 0)
      return "wait needs a duration such as 500ms or 2s, not \"" + std::string(rest) + "\"";
    if (seconds > kLongestTapeWait) return "wait is longer than an hour";
    step(TapeStep::Kind::kWait).seconds = seconds;
    return "";
  }
  if (word == "expect") {
    // Row 0 stands for any row and stays so unless the line says "row".
    int row = 0;
    std::string_view what = rest;
    std::size_t blank = rest.find_first_of(" \t");
    std::string_view next = rest.substr(0, blank);
    std::string_view after = blank == std::string_view::npos ? "" : Trim(rest.substr(blank));
    if (next == "screen") {
      if (after.empty()) return "expect screen needs a golden file, .txt or .bin";
      std::string name(after);
      // Only the ending of the name is checked; the file is not opened here and the step's golden
      // stays empty.
      if (!name.ends_with(".txt") && !name.ends_with(".bin"))
        return "expect screen: \"" + name + "\" is neither .txt (text) nor .bin (cells)";
      step(TapeStep::Kind::kExpectScreen).text = name;
      return "";
    }
    if (next == "row") {
      blank = after.find_first_of(" \t");
      std::string number(after.substr(0, blank));
      // At most two digits reach atoi, so it cannot overflow. Anything else becomes 0, which the
      // range check refuses, so a bad row never passes as "any row".
      row = number.size() <= 2 && !number.empty() &&
                    number.find_first_not_of("0123456789") == std::string::npos
                ? std::atoi(number.c_str())
                : 0;
      if (row < 1 || row > 25) return "expect row needs a row from 1 to 25, not \"" + number + "\"";
      // For expect row 3 "Sound", after is 3 "Sound", number is 3 and what is left for ReadQuoted
      // is "Sound" in its quotes.
      what = blank == std::string_view::npos ? "" : Trim(after.substr(blank));
    }
    Quoted q = ReadQuoted(what, row ? "expect row N" : "expect");
    if (!q.problem.empty()) return q.problem;
    if (!q.rest.empty())
      return "expect: \"" + std::string(q.rest) + "\" after the text is not understood";
    std::string problem;
    std::optional<std::string> bytes = QuotedBytes(q.utf8, &problem);
    if (!bytes) return "expect: " + problem;
    // Counted in code page 437 bytes, one for each of the row's 80 cells, not in UTF-8 bytes.
    if (row && bytes->size() > 80) return "expect row: the text is longer than a row";
    TapeStep& s = step(TapeStep::Kind::kExpect);
    s.text = *bytes;
    s.row = row;
    return "";
  }
  if (word == "set") {
    std::size_t blank = rest.find_first_of(" \t");
    std::string_view name = rest.substr(0, blank);
    if (name != "key-delay")
      return "set knows only key-delay (set key-delay 100ms), not \"" + std::string(name) + "\"";
    std::string_view value = blank == std::string_view::npos ? "" : Trim(rest.substr(blank));
    // Duration refuses a number without a unit, so a bare 0 is let through here.
    double seconds = value == "0" ? 0 : Duration(value);
    // The delay is stored only after this check, so a refused line leaves the earlier delay in
    // force.
    if (seconds < 0 || seconds > kLongestTapeWait)
      return "set key-delay needs a duration such as 100ms, not \"" + std::string(value) + "\"";
    *delay = seconds;
    return "";
  }
  // The whole line is tried as a key first; only when that fails is it split into a key and a
  // count, as for Down 3.
  std::optional<console::Key> key = TapeKey(line);
  int times = 1;
  // Four digits are enough for kMostRepeats and keep atoi from overflowing. A longer number is not
  // taken for a count, and the line ends in NoKey.
  if (!key && space != std::string_view::npos &&
      rest.find_first_not_of("0123456789") == std::string_view::npos && rest.size() <= 4) {
    key = TapeKey(word);
    times = std::atoi(std::string(rest).c_str());
    // A count out of range is reported only when the word is a key; otherwise the fault is the
    // word, and NoKey tells it.
    if (key && (times < 1 || times > kMostRepeats))
      return "a key is repeated 1 to " + std::to_string(kMostRepeats) + " times, not " +
             std::string(rest);
  }
  if (!key) return NoKey(line) + " (a key name, type TEXT, wait, expect or set)";
  // The delay comes before each repeat: with a delay of 100ms, Down 3 gives three steps of 0.1
  // seconds.
  for (int i = 0; i < times; ++i) key_step(*key, *delay);
  return "";
}

}  // namespace

// There must be at least one problem, or at(0) throws std::out_of_range. The base is built before
// the members, so it reads the first problem before the vector is moved away.
TapeError::TapeError(const std::string& file, std::vector<std::pair<int, std::string>> problems)
    : ToolError(file, problems.at(0).first, problems.at(0).second), problems_(std::move(problems)) {
  for (const auto& [line, message] : problems_)
    all_ += (all_.empty() ? "" : "\n") + Located(file, line, message);
}

std::vector<TapeStep> ParseTape(std::string_view text, const std::string& file) {
  std::vector<TapeStep> steps;
  std::vector<std::pair<int, std::string>> problems;
  // Some editors begin a UTF-8 file with a byte order mark; it is no step.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  // Lives outside the loop so that a set line lasts until the next one; a tape starts with no
  // delay.
  double delay = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may lack a newline; the text then becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines are skipped, so the numbers match those of an editor.
    ++line_number;
    std::string_view line = Trim(raw);
    if (line.empty()) continue;
    std::string problem = ReadLine(line, line_number, &delay, &steps);
    if (!problem.empty()) problems.emplace_back(line_number, problem);
  }
  // Thrown only after the last line, so that one run tells every mistake. The steps of the good
  // lines are dropped.
  if (!problems.empty()) throw TapeError(file, std::move(problems));
  return steps;
}

// Puts a backslash before quotes and backslashes, the two escapes ReadQuoted undoes: a"b becomes
// "a\"b".
std::string TapeQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tools
