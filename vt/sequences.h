// Every escape sequence the program sends a terminal, and the host's texts
// that go with them (the bell, the size notice, the hand-over to a child,
// the hand-back, the crash reset). Nothing outside this module writes an
// escape sequence.
//
// The sequences are those of xterm, tmux and the Linux console alike (ECMA-48
// and DEC private modes); a terminal that lacks one of those beyond cursor
// addressing and SGR (Operations) is sent none of it, the host's resets
// included. Each control sequence is made by one function that
// writes into a ByteSink, which appends to a frame or only counts, so the
// length the renderer weighs is always that of the bytes a frame would get.
// Parameters equal to the default 1 are left out where the sequence allows.
//
// Colours are the CGA's: in direct colour exactly (38;2 and 48;2), in 256
// colours the fixed palette entries nearest to them (never 0..15, which the
// user's theme may change), in 8 or 16 colours the ANSI colours and their
// bright forms (bold stands for bright in 8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

enum class ColourDepth { kEight, kSixteen, k256, kDirect };

// The sequences beyond cursor addressing and SGR that a terminal takes, one
// flag per operation. A renderer writes none the terminal lacks, each having
// a fallback its planner weighs anyway: blanks for erase-characters, writing
// the cells again for line operations or a scroll region, the cursor
// position for row, column and relative moves. The host's resets leave out
// what the terminal lacks: a region it cannot set needs no reset, nor a
// cursor it cannot hide showing. All are on by default, as xterm, tmux and
// the Linux console have them.
struct Operations {
  bool erase_characters = true;     // ECH (ech)
  bool insert_delete_lines = true;  // IL and DL (il, dl)
  bool scroll_region = true;        // DECSTBM (csr)
  bool reverse_index = true;        // RI (ri)
  bool vertical_address = true;     // VPA (vpa)
  bool horizontal_address = true;   // HPA, as CHA (hpa)
  bool relative_moves = true;       // CUU, CUD, CUF, CUB (cuu, cud, cuf, cub)
  bool cursor_visibility = true;    // DECTCEM (civis, cnorm)
  bool operator==(const Operations&) const = default;
};

// The xterm 256-colour palette index (16..255) nearest to CGA colour 0..15.
int Xterm256Colour(int cga);
// The ANSI colour number 0..7 for the base of a CGA colour (CGA 1 blue is ANSI 4).
int AnsiColour(int cga);
// The SGR parameters that set an attribute byte's colours and blink from a reset state.
std::string SgrParameters(std::uint8_t attr, ColourDepth depth);

// Where the bytes go: appended to a frame, or only counted.
class ByteSink {
 public:
  // Counts without keeping anything.
  ByteSink() = default;
  // Appends to `out` and counts.
  explicit ByteSink(std::string* out) : out_(out) {}

  // Inline: the renderer's planner counts the bytes of many candidate frames.
  void Add(char c) {
    if (out_) *out_ += c;
    ++size_;
  }
  void Add(std::string_view bytes) {
    if (out_) *out_ += bytes;
    size_ += bytes.size();
  }
  void Add(std::size_t count, char c) {
    if (out_) out_->append(count, c);
    size_ += count;
  }
  void AddNumber(int n) {
    if (out_) {
      AppendNumber(n);
    } else {
      size_ += NumberLength(n);
    }
  }
  // The bytes of `n` in decimal, which a counting sink adds without making them.
  static std::size_t NumberLength(int n) {
    if (n < 0) return 1 + NumberLength(-n);
    if (n < 10) return 1;
    if (n < 100) return 2;
    if (n < 1000) return 3;
    std::size_t length = 4;
    for (n /= 10000; n > 0; n /= 10) ++length;
    return length;
  }
  // Whether the bytes are kept, or only counted.
  bool keeps() const { return out_ != nullptr; }
  // Counts `count` bytes a counting sink need not see: a length known in advance.
  void Count(std::size_t count) { size_ += count; }
  // The bytes added through this sink.
  std::size_t size() const { return size_; }

 private:
  void AppendNumber(int n);

  std::string* out_ = nullptr;
  std::size_t size_ = 0;
};

// ESC [, the start of every control sequence.
inline void ControlIntroducer(ByteSink& out) { out.Add("\x1b["); }
// ESC [ n `final`, with n left out when it is 1: the relative moves (A B C D),
// erase characters (X), insert and delete lines (L M).
void ControlSequence(int n, char final, ByteSink& out);
// The cursor to (row, column), 1-based.
void CursorPosition(int row, int column, ByteSink& out);
// The cursor to a row, or a column, of its line.
void CursorRow(int row, ByteSink& out);
void CursorColumn(int column, ByteSink& out);
// Up one row, scrolling the region down on its top row.
void ReverseIndex(ByteSink& out);
// The scroll region rows top..bottom (which homes the cursor).
void ScrollRegion(int top, int bottom, ByteSink& out);
// The lengths of the moves above, for a planner that weighs many of them:
// each is what its writer adds to a sink, found without making the bytes.
inline std::size_t ControlSequenceLength(int n) {
  return 3 + (n != 1 ? ByteSink::NumberLength(n) : 0);
}
inline std::size_t CursorPositionLength(int row, int column) {
  return 3 + (row != 1 || column != 1 ? ByteSink::NumberLength(row) : 0) +
         (column != 1 ? 1 + ByteSink::NumberLength(column) : 0);
}
inline std::size_t CursorRowLength(int row) { return 3 + ByteSink::NumberLength(row); }
inline std::size_t CursorColumnLength(int column) { return 3 + ByteSink::NumberLength(column); }
inline constexpr std::size_t kReverseIndexLength = 2;
// The cursor shown or hidden.
void CursorShown(bool shown, ByteSink& out);
// SGR parameters for a CGA foreground 0..15 or background 0..7, for a change of colours.
void ForegroundParameters(int fg, ColourDepth depth, ByteSink& out);
void BackgroundParameters(int bg, ColourDepth depth, ByteSink& out);
// A full SGR setting an attribute byte's colours and blink (SGR 0 first).
void ColourSequence(std::uint8_t attr, ColourDepth depth, ByteSink& out);
// The whole terminal cleared with the scroll region (unless `region` is
// false: the terminal has none), colours and character set reset and the
// cursor home; what follows it may assume nothing else.
void ResetAndClear(ByteSink& out, bool region = true);

// The bell.
inline constexpr std::string_view kBell = "\a";
// ASCII as the character set G0, and G0 in use (SI). A program that left the
// line-drawing set selected, in G0 or in G1 with SO, would otherwise turn
// lower-case letters into line-drawing glyphs, and SGR 0 does not undo it.
inline constexpr std::string_view kAsciiSet = "\x1b(B\x0f";

// For the crash handler, which may use nothing but write() and so sends it
// made in advance: the scroll region, the character set, the colours and the
// cursor back to normal, the prompt below the picture.
std::string CrashReset(const Operations& ops = {});

// The standard request that the window grow to at least 80 x 25, no smaller than it is.
std::string ResizeRequest(int columns, int rows);
// What stands in for the picture on a terminal of `columns` x `rows` too
// small for it: the terminal cleared, the cursor hidden, the notice wrapped to its width.
std::string SizeNotice(int columns, int rows, const Operations& ops = {});
// The terminal handed to a child program as the model leaves it: the scroll
// region and character set reset, the model's colours, the cursor at (row,
// column) and shown.
std::string HandOver(std::uint8_t attr, ColourDepth depth, int row, int column,
                     const Operations& ops = {});
// How the hand-back leaves the cursor.
enum class HandBackCursor {
  kLeave,  // where a child program left it
  kPlace,  // at (row, column), where the model has it
  kClear,  // home on a cleared terminal (the size notice goes)
};
// The terminal handed back as the program found it: scroll region (but
// where the cursor stays as a child program left it), character set, colours
// and cursor shape reset.
std::string HandBack(HandBackCursor cursor, int row = 1, int column = 1,
                     const Operations& ops = {});

}  // namespace vt
