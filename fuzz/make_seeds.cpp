// Writes the seed corpus of every fuzz target: OUTPUT/<target>/<n>, made by
// the archive writer and from the demo's sources, so no binary input is kept
// in the sources.  Usage: make_seeds OUTPUT DEMO_ARCHIVE SOURCE_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/key_table.h"
#include "archive/writer.h"
#include "fuzz/fuzz_support.h"
#include "model/keys.h"

namespace {

using console::Key;
using namespace std::string_literals;
namespace fs = std::filesystem;
using enum archive::EventCommand;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names each target's files 1, 2, 3 and so on from that target's own counter. The counters begin
// at zero in every run and take no notice of the disk, so main empties the root first.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}
  void Add(const std::string& target, const std::string& bytes) {
    fs::path folder = root_ / target;
    fs::create_directories(folder);
    std::ofstream out(folder / std::to_string(++count_[target]), std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write into " + folder.string());
  }

 private:
  fs::path root_;
  std::map<std::string, int> count_;
};

// Cells of a whole screen: a pattern of characters in assorted colours.
std::string Cells(int seed) {
  std::string cells;
  // Each cell is two bytes, character then colour, so 80 by 25 cells make 4000 bytes. Characters
  // stay in 32..255, and i / 80 is the row, so a row has a single colour. With seed 3, cell 81
  // gets character 32 + 243 % 224 = 51 and colour 1 * 17 + 3 = 20.
  for (int i = 0; i < 2000; ++i) {
    cells.push_back(static_cast<char>(32 + (i * seed) % 224));
    cells.push_back(static_cast<char>((i / 80 * 17 + seed) % 256));
  }
  return cells;
}

std::vector<std::string> Lines(int count, int width) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "Line " + std::to_string(i) + " ~B of the text ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + i % 26);
    lines.push_back(line.substr(0, width));
  }
  return lines;
}

// An archive that uses every command, start-up events included.
std::string EveryCommand() {
  archive::WadWriter w;
  w.AddKeyTable();
  w.AddEntry("USERSCRN", archive::ScreenImage(Cells(3)));
  w.AddEntry("EXITSCRN", archive::ScreenImage(Cells(5)));
  w.AddEntry("TITLE", archive::ScreenImage(Cells(7)));
  w.AddEntry("MANUAL", archive::TextEntry(Lines(40, 90), "manual"));
  w.AddEntry("GIFT", "a file to hand out\n");
  w.AddKey(0, kShowScreen, "TITLE");
  w.AddKey(0, kPause, "3");
  w.AddKey(0, kPrintText, "", "~BHello ~aworld~!");
  w.AddKey('A', kPrintText, "", "~i~Fkey A~0~!");
  w.AddKey('A', kWaitKey);
  // The entry was added as TITLE, so S asks for it once in another case and once exactly.
  w.AddKey('S', kShowScreen, "title");
  w.AddKey('S', kShowScreen, "TITLE");
  w.AddKey('R', kRunProgram, "ls", "-l");
  w.AddKey('X', kExtractFile, "gift", "GIFT.TXT");
  w.AddKey('G', kGotoXY, "10", "5");
  w.AddKey('I', kInputLine, "20");
  w.AddKey('W', kRunWithInput, "echo");
  w.AddKey('P', kPause, "2.5");
  w.AddKey('V', kViewText, "manual");
  w.AddKey('M', kPlayMusic, "song", "/S");
  w.AddKey('C', kConfirm, "1", "0");
  w.AddKey('C', kPrintText, "", "not stopped");
  w.AddKey('Q', 13, "nothing", "at all");
  return w.Build();
}

// Each archive carries its own kind of damage, set on the writer by hand. UnpackSeeds drops the
// last element, so a new archive goes in before the one that lists 2000 entries.
std::vector<std::string> BrokenArchives() {
  std::vector<std::string> out;
  archive::WadWriter bad_magic;
  bad_magic.AddKeyTable();
  bad_magic.magic = "KROU";
  out.push_back(bad_magic.Build());
  archive::WadWriter many;
  many.AddKeyTable();
  many.key_count = 150;
  out.push_back(many.Build());
  archive::WadWriter past_end;
  past_end.AddKeyTable();
  int screen = past_end.AddEntry("USERSCRN", archive::ScreenImage(Cells(9)));
  // The image has only 2000 cells, yet 70000 bytes are listed, more than 16 bits can count. The V
  // row then opens this screen entry as text.
  past_end.SetSize(screen, 70000);
  past_end.AddKey('V', kViewText, "USERSCRN");
  out.push_back(past_end.Build());
  archive::WadWriter negative;
  negative.AddKeyTable();
  int data = negative.AddEntry("DATA", "abc");
  // The X row below extracts this entry, so the negative size and zero position reach the
  // extraction code.
  negative.SetSize(data, -5);
  negative.SetPosition(data, 0);
  negative.AddKey('X', kExtractFile, "DATA", "out.bin");
  out.push_back(negative.Build());
  archive::WadWriter listed;  // kept last
  listed.AddKeyTable();
  listed.entry_count = 2000;
  out.push_back(listed.Build());
  return out;
}

std::string KeysOf(const std::vector<Key>& keys) { return fuzz::KeyBytes(keys); }

void ShellSeeds(Corpus& c, const std::string& demo) {
  // The digit comes first because a run opens with the sound-card question. The keys from i to the
  // first Enter feed the input line, with an Up among them; those from v to Esc move about in the
  // text viewer.
  const std::vector<Key> walk = {'5',
                                 'a',
                                 ' ',
                                 's',
                                 'g',
                                 'i',
                                 'a',
                                 'b',
                                 Key::Extended(console::kUp),
                                 'c',
                                 'd',
                                 '\r',
                                 'w',
                                 'v',
                                 Key::Extended(console::kDown),
                                 Key::Extended(console::kPgDn),
                                 Key::Extended(console::kEnd),
                                 '\x1B',
                                 'x',
                                 'p',
                                 'm',
                                 'c',
                                 'y',
                                 'c',
                                 '\r',
                                 'r',
                                 '\x1B'};
  c.Add("shell", fuzz::Join(KeysOf(walk), EveryCommand()));
  c.Add("shell",
        fuzz::Join(KeysOf({'7', 'i', 'a', '\x18', 'z', '\x1B', 'w', '\x11'}), EveryCommand()));
  // Raw bytes will do here, since Keys takes each nonzero byte as an ordinary key. For v the loop
  // adds v, y, Enter and Esc, so whatever v opens is offered an answer and a way out.
  std::string demo_walk = "5";
  for (char k : std::string("vpcxnhmi")) demo_walk += std::string(1, k) + "y\r\x1B";
  c.Add("shell", fuzz::Join(demo_walk + "\x1B", demo));
  for (const std::string& broken : BrokenArchives())
    c.Add("shell", fuzz::Join(KeysOf({'5', 'v', 'x', '\x1B', '\x1B'}), broken));
}

void ViewerSeeds(Corpus& c) {
  auto add = [&](std::int32_t start, const std::string& entry, const std::vector<Key>& keys) {
    // The payload begins with five bytes: start as a little-endian 32-bit number, then one byte
    // left at zero. 20 becomes 14 00 00 00 00, and -4 becomes FC FF FF FF 00.
    std::string head(5, '\0');
    for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((start >> (8 * i)) & 0xFF);
    c.Add("viewer", fuzz::Join(KeysOf(keys), head + entry));
  };
  const std::vector<Key> browse = {Key::Extended(console::kDown),
                                   Key::Extended(console::kDown),
                                   Key::Extended(console::kPgDn),
                                   Key::Extended(console::kEnd),
                                   Key::Extended(console::kUp),
                                   Key::Extended(console::kPgUp),
                                   Key::Extended(console::kHome),
                                   'x',
                                   '\x1B'};
  add(1, archive::TextEntry(Lines(1, 10)), browse);
  add(1, archive::TextEntry(Lines(30, 77)), browse);
  add(20, archive::TextEntry(Lines(200, 255), "header"), browse);
  add(-4, archive::TextEntry(Lines(23, 0)), browse);
  std::string wrong_count = archive::TextEntry(Lines(3, 5));
  wrong_count[archive::kTextHeaderSize] = '\x7F';  // more lines listed than held
  add(1, wrong_count, browse);
}

void ScreenSeeds(Corpus& c) {
  auto image_op = [](const std::string& image) {
    // The braced list keeps the leading zero byte, where a plain literal would end. The size
    // follows, low byte first, so an image must stay under 65536 bytes.
    std::string op = {'\0', static_cast<char>(image.size() & 0xFF),
                      static_cast<char>(image.size() >> 8)};
    return op + image;
  };
  for (char depth : {'\0', '\1', '\2'}) {
    std::string ops(1, depth);
    ops += image_op(archive::ScreenImage(Cells(3)));
    ops += '\5';
    // Without the s suffix the append would stop at the zero in fourth place and lose the rest of
    // the operation.
    ops += "\1\1\3\0\2\x15\x4f\x17"s;  // scroll rows 1..22 up by 3
    ops += '\5';
    ops += "\3\x0e\x01\x0a\x1e\1"s;  // colours, cursor, shown
    ops += "\2\x0cHello, world\1"s;
    ops += '\5';
    ops += image_op(archive::ScreenImage(Cells(11)));
    ops += "\4\x17\x18"s;
    ops += '\6';
    c.Add("screen", ops);
  }
}

void MarkupSeeds(Corpus& c) {
  std::string all_codes;
  for (char code : std::string("abcdefghABCDEFGHijklmnop0q!~xZ"))
    all_codes += std::string("~") + code + "text ";
  // The markup target reads the first four bytes as viewport top, bottom, row choice and column.
  // 01 18 00 05 gives rows 2 to 25 with the cursor at row 2, column 6. 03 01 01 4f gives row 4
  // alone, since bottom is raised to top, with the cursor at row 25, column 80.
  for (const std::string& text : {"\x01\x18\x00\x05~BAborted          ~!"s,
                                  "\x03\x01\x01\x4fWrap me across the row ~!and on"s,
                                  "\x00\x17\x01\x01"s + all_codes, "\x0a\x0a\x00\x01~"s})
    c.Add("markup", text);
}

void KeySeeds(Corpus& c) {
  // The last three stop partway, two in an escape sequence and one in a UTF-8 character, to give
  // the decoder's settling pass something unfinished.
  const char* sequences[] = {
      "\x1b[A\x1b[B\x1b[C\x1b[D",
      "\x1bOA\x1bOB\x1bOH\x1bOF",
      "\x1b[1;5A\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
      "\x1b[11~\x1b[15~\x1b[24~\x1bOP\x1b[[A",
      "abc\r\n\x7f\x08\t",
      "\x1b\x61\x1bZ\x1b\x1b",
      "\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80",
      "\x1b[",
      "\x1b[1;2",
      "\xe2\x94",
  };
  for (const char* s : sequences) {
    std::string bytes(s);
    // The first half holds cut lengths here, not keys. Its first byte makes a piece of 1 + 1 % 16
    // = 2 bytes, which splits the opening Up sequence right after its bracket.
    c.Add("keys", fuzz::Join("\x01\x03\x00\x07\x02", bytes));
  }
}

// What terminals answer the colour question, with keys among the answers.
void ReplySeeds(Corpus& c) {
  // The control codes come in three spellings: Esc pairs, the single bytes 90, 9b and 9c, and
  // those same codes in UTF-8. The literals break after 90 because a hex escape would swallow the
  // digit 1 that follows.
  const char* replies[] = {
      "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
      "\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c",
      "\x1bP1$r0;48:5:16m\x1b\\\x1b[?1;2c",
      "5\x1b[B\x1bP0$r\x1b\\x\x1b[?6c\x1b",
      "\x1b[?1;2",
      "\x1bP1$r",
      "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c",
      "\x90"
      "1$r0;48:2::1:2:3m\x9c\x9b?62;c",
      "\xc2\x90"
      "1$r0;48:5:16m\xc2\x9c\xc2\x9b?1;2c\xc3\x9b",
  };
  for (const char* s : replies) c.Add("replies", fuzz::Join("\x01\x03\x00\x07\x02", s));
}

void NumberSeeds(Corpus& c) {
  // Numerals come first, among them BASIC radix prefixes and 1e999, which is too large for a
  // double; then text full of shell quoting and wildcard characters.
  for (const char* s : {"1 0",
                        "2.5",
                        "-3",
                        "1E3",
                        "1D2",
                        "&H1F",
                        "&O17",
                        "&17",
                        " \t12",
                        "+4x",
                        "2.5e-1",
                        "- 7",
                        ".5",
                        "1e999",
                        "A.TXT",
                        "x;rm -rf ~",
                        "$(id) `id` |&><\"'",
                        "it's? a! b&c (d) [e] {f}",
                        "  a   b ",
                        "*.txt ~/x $HOME\\n"})
    c.Add("numbers", s);
}

void RunStateSeeds(Corpus& c) {
  // The fourth text tries the limits: 0, 2147483648 (one past the largest signed 32-bit number),
  // lines without a name, and a sound card of two digits.
  for (const char* s : {"sound-card 5\nscreen USERSCRN\n", "sound-card 7\ntext 12 MANUAL\n",
                        "notice archive.toml:3: unknown field \"x\"\nnotice \nnotice \r\n",
                        "text 0 A\ntext 2147483648 B\ntext 3\nscreen \nsound-card 55\n",
                        "screen A B\ntext 4 C D\nfrobnicate\n\n\n"})
    c.Add("run_state", s);
}

void AnsiSeeds(Corpus& c, const fs::path& source) {
  c.Add("ansi", ReadAll(source / "demo" / "picture.ans"));
  c.Add("ansi", "\x1b[1;31mHello\x1b[0m\r\n\x1b[44m blue \x1b[5;37mblink\x1b[m");
  c.Add("ansi", "\x1b[10;10HX\x1b[s\x1b[3A\x1b[2CY\x1b[uZ\x1b[2J\x1b[K\x1b[25;80H!");
  c.Add("ansi", "art\x1aSAUCE00title"s + std::string(110, ' '));
  {
    // Every field of a record set, with two comment lines before it.
    std::string record = "SAUCE00" + std::string("Title").append(30, ' ') +
                         std::string("Artist").append(14, ' ') +
                         std::string("Group").append(15, ' ') + "19960704" + "\x10\x00\x00\x00"s +
                         "\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00\x02\x0D"s +
                         std::string("IBM VGA").append(15, '\0');
    // The padding gives the record its fixed widths: 7 + 35 + 20 + 20 + 8 + 4 + 12 + 22 = 128
    // bytes, after two comment lines of 64. Its width field is 0x50, or 80, one of the two values
    // for which CheckSauce goes on to compare the screen. COMNT has its own literal because its C
    // would be read as part of the hex escape.
    c.Add("ansi",
          "\x1b[5;44mart\x1a"
          "COMNT" +
              std::string("first").append(59, ' ') + std::string("second").append(58, ' ') +
              record);
  }
}

void ManifestSeeds(Corpus& c, const fs::path& source) {
  c.Add("manifest", ReadAll(source / "demo" / "archive.toml"));
  c.Add("manifest",
        "[[entry]]\ntype = \"keys\"\n[[entry]]\nname = \"HELLO\"\ntype = \"file\"\n"
        "source = \"hello.sh\"\n[[key]]\nkey = \"A\"\ncommand = \"PrintText\"\n"
        "arg2 = \"~BHi~!\"\n[[key]]\nkey = \"Esc\"\ncommand = 12\narg1 = \"1\"\n");
  // The doubled backslash leaves the escape for the manifest reader to decode. The key row asks
  // for t although the entry is T.
  c.Add("manifest",
        "[[entry]]\ntype = \"keys\"\nreserved = \"\\u0001abc\"\n[[entry]]\nname = \"T\"\n"
        "type = \"text\"\nsource = \"manual.txt\"\nheader = \"h\"\n[[entry]]\nname = \"S\"\n"
        "type = \"screen\"\nsource = \"menu.txt\"\n[[key]]\nkey = \"startup\"\n"
        "command = \"ViewText\"\narg1 = \"t\"\n");
}

void TapeSeeds(Corpus& c, const fs::path& source) {
  c.Add("tape", ReadAll(source / "demo" / "tour.tape"));
  c.Add("tape", "5\r\ntype Hi there ■é\nwait 1.5 s\nAlt-V\nF10\nctrl-q\n\t# note\nDel\n");
  c.Add("tape", "wait 3601s\n");
  c.Add("tape", "type\n");
  c.Add("tape", "PgDown\n");
  c.Add("tape",
        "## Start\nDown 3\ntype@80ms ab\nset key-delay 100ms\nexpect row 2 \"Sound \\\"x\\\"\"\n"
        "expect \"Hi\"\nexpect screen menu.txt\nwait until \"Done\" within 2s\n€\n");
}

// Arguments split at NUL bytes.
void CommandLineSeeds(Corpus& c) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs, at which the target splits: this gives a, --quiet and b, two
  // positional arguments and one option. The third seed puts --help where --title expects its
  // value.
  c.Add("command_line", "a\0--quiet\0b"s);
  c.Add("command_line", "--title=T\0a\0--\0-q"s);
  c.Add("command_line", "-q\0--title\0--help"s);
  c.Add("command_line", "--bogus\0a"s);
}

void UnpackSeeds(Corpus& c, const std::string& demo) {
  c.Add("unpack", demo);
  c.Add("unpack", EveryCommand());
  // Not the one that lists 2000 entries: unpacked, it makes 2000 files, twice.
  std::vector<std::string> broken = BrokenArchives();
  // Holds only while BrokenArchives keeps that archive last.
  broken.pop_back();
  for (const std::string& archive : broken) c.Add("unpack", archive);
}

void WebPageSeeds(Corpus& c) {
  c.Add("webpage", "");
  c.Add("webpage", "<title>@@TITLE@@</title><script>@@ARCHIVE@@</script>");
  c.Add("webpage",
        "<link rel=\"icon\" href=\"data:,\">\n<title>@@TITLE@@</title>\n<style>\nb{}\n</style>\n"
        "<script type=\"application/octet-stream\" id=\"player\">eNoDAAAAAAE=</script>\n"
        "<script type=\"application/octet-stream\" id=\"archive\">@@ARCHIVE@@</script>\n"
        "<script>\nplay();\n</script>\n");
  // The length is spelled out because the seventh byte is zero; a plain literal would stop after
  // six and lose the end of the stream.
  c.Add("webpage", std::string("\x78\xda\x4b\x4c\x4a\x06\x00\x02\x4d\x01\x27", 11));  // "abc"
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_seeds OUTPUT DEMO_ARCHIVE SOURCE_DIR\n";
    return 2;
  }
  try {
    // Numbering restarts at 1, so old seeds with higher numbers would otherwise stay. Everything
    // under OUTPUT goes before the demo archive is read, so neither that archive nor the sources
    // may lie inside it.
    fs::remove_all(argv[1]);
    Corpus c(argv[1]);
    const std::string demo = ReadAll(argv[2]);
    ShellSeeds(c, demo);
    ViewerSeeds(c);
    ScreenSeeds(c);
    MarkupSeeds(c);
    KeySeeds(c);
    ReplySeeds(c);
    NumberSeeds(c);
    RunStateSeeds(c);
    AnsiSeeds(c, argv[3]);
    ManifestSeeds(c, argv[3]);
    UnpackSeeds(c, demo);
    TapeSeeds(c, argv[3]);
    CommandLineSeeds(c);
    WebPageSeeds(c);
  } catch (const std::exception& e) {
    std::cerr << "make_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
