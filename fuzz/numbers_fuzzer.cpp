// The readers of argument texts and typed lines: NumericValue and the whole
// numbers made from it take any text, and the quoting of a typed line reads
// back, by a POSIX shell's word rules, as exactly the words typed, with no
// character the shell would act on left unquoted.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "driver/events.h"
#include "fuzz/fuzz_support.h"

namespace {

bool PlainForShell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
}

// The words a POSIX shell makes of `line` when it holds only blanks, plain
// characters, single-quoted strings and backslash-escaped quotes; nothing
// when anything else stands unquoted (a character the shell might act on).
std::optional<std::vector<std::string>> ShellWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '\'') {
      std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word += line.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\'') {
      word += '\'';
      in_word = true;
      ++i;
    } else if (PlainForShell(c)) {
      word += c;
      in_word = true;
    } else {
      return std::nullopt;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::vector<std::string> TypedWords(std::string_view typed) {
  std::vector<std::string> words;
  std::string word;
  for (char c : typed) {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = driver::NumericValue(text);
  fuzz::Check(!std::isnan(value), "NumericValue gave NaN");
  driver::ToInt16(value);
  driver::ToInt32(value);

  std::string quoted = driver::QuoteParameters(text);
  std::optional<std::vector<std::string>> words = ShellWords(quoted);
  fuzz::Check(words.has_value(), "the quoted line leaves shell syntax unquoted");
  fuzz::Check(*words == TypedWords(text), "the quoted line reads back as other words");
  return 0;
}
