/*
 * Makes the web page of an archive from the player's page, either as one HTML file or as a page
 * with its parts in files beside it. Both ways start in FillMarkers, which puts the title,
 * archive, attract script and look in place of their markers. MakeWebPage embeds the archive
 * compressed and in Base64; MakeSeparatePage leaves it empty, then cuts the icon, style, player,
 * archive and script out of the page and links them by URL. PageLook and AttractScript write a
 * picture style and a tape's steps as JSON text, and PlayerPagePath tells where the player's page
 * lies.
 */
#include "tools/media/web_page.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <system_error>

#include "model/cp437.h"
#include "tools/make/names.h"

namespace tools {

// Three bytes become four digits of 6 bits each: "Man" is 0x4D616E, which splits into 19, 22, 5
// and 46, or "TWFu".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length, padding included: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would turn negative and spread
    // its sign over the other bits.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=". "M" alone becomes
  // "TQ==".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects 6 bits a digit and gives out a byte whenever 8 are there. Decoding ends at the first
// "=", and bits that fill no byte are dropped.
std::string FromBase64(std::string_view text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (c == '=') break;
    // Characters outside the alphabet, such as line breaks, are skipped without an error.
    if (digit < 0) continue;
    // Bits already given out are never cleared; they move off the top of the unsigned value, and
    // the mask below keeps them out of the next byte.
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

std::string Deflate(std::string_view bytes) {
  // compressBound is the worst case, so the buffer is large enough for any input of this length.
  // compress2 then sets size to what it really used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw ToolError("", 0, "cannot compress the page's data");
  out.resize(size);
  return out;
}

// Gives nothing unless the stream is complete: damaged data and data that stops early both end in
// nullopt, never in a part of the text.
std::optional<std::string> Inflate(std::string_view bytes) {
  // The fields must be zeroed before inflateInit; null allocators make zlib use its own.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[65536];
  int status = Z_OK;
  // The unpacked length is not known, so it is read in chunks. Any status but Z_OK ends the loop;
  // input that stops early ends it with Z_BUF_ERROR, since inflate can make no progress.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the difference is what it wrote this time.
    out.append(chunk, sizeof chunk - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // Frees zlib's state before either return below.
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// A single quote is left as it is, so the result suits element text and attributes in double
// quotes.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The player's page with the title and the archive's text filled in.
std::string FillMarkers(std::string_view player_page, const std::string& player_file,
                        const std::string& title, const std::string& archive_text,
                        const std::string& attract, const std::string& look) {
  // Only the title is escaped. The other texts go in as they are, so callers must give them in a
  // form that fits their place in the page.
  const std::string escaped = HtmlEscape(title);
  std::string out;
  out.reserve(player_page.size() + archive_text.size() + 16);
  // Only these two markers are required. A page without the look or attract marker is accepted,
  // and that text is then not used.
  bool saw_title = false, saw_archive = false;
  // One pass, so nothing filled in is ever read again as a marker.
  std::size_t from = 0;
  for (;;) {
    std::size_t at = player_page.find("@@", from);
    if (at == std::string_view::npos) break;
    std::string_view rest = player_page.substr(at);
    if (rest.starts_with(kTitleMarker)) {
      out.append(player_page.substr(from, at - from)).append(escaped);
      from = at + kTitleMarker.size();
      saw_title = true;
    } else if (rest.starts_with(kArchiveMarker)) {
      out.append(player_page.substr(from, at - from)).append(archive_text);
      from = at + kArchiveMarker.size();
      saw_archive = true;
    } else if (rest.starts_with(kLookMarker)) {
      out.append(player_page.substr(from, at - from)).append(look);
      from = at + kLookMarker.size();
    } else if (rest.starts_with(kAttractMarker)) {
      out.append(player_page.substr(from, at - from)).append(attract);
      from = at + kAttractMarker.size();
    } else {
      // An "@@" that begins none of the markers is ordinary text: it is copied and the search goes
      // on behind it.
      out.append(player_page.substr(from, at + 2 - from));
      from = at + 2;
    }
  }
  out.append(player_page.substr(from));
  if (!saw_title || !saw_archive)
    throw ToolError(player_file, 0, "is not the player's page (a marker is missing)");
  return out;
}

// Replaces the one span of `page` from `begin` to the first `end` after it
// by `with`, and returns what stood between the two.
std::string Cut(std::string& page, std::string_view begin, std::string_view end,
                const std::string& with, const std::string& player_file) {
  std::size_t at = page.find(begin);
  // When begin is not found this sum wraps round, but stop is then npos and the check below throws
  // before inner is used.
  std::size_t inner = at + begin.size();
  std::size_t stop = at == std::string::npos ? std::string::npos : page.find(end, inner);
  // begin must stand in the page exactly once, so that the cut cannot hit the wrong place; end may
  // occur often, and the first one after begin counts.
  if (stop == std::string::npos || page.find(begin, inner) != std::string::npos)
    throw ToolError(player_file, 0, "is not the player's page (" + std::string(begin) + ")");
  // Copied before the replace, which overwrites it.
  std::string between = page.substr(inner, stop - inner);
  // Both begin and end go too, so `with` has to bring back whatever of them the page still needs.
  page.replace(at, stop + end.size() - at, with);
  return between;
}

// A file name as a relative URL: every byte but letters, digits and -._~ percent-encoded.
std::string UrlOf(const std::string& name) {
  // Works byte by byte: "my game.css" becomes "my%20game.css", and é in UTF-8 becomes %C3%A9. A
  // slash is encoded as well, so the result is one path segment.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// The page's icon: a blue screen with two rows of text.
constexpr std::string_view kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
    "<rect width=\"16\" height=\"13\" y=\"1\" fill=\"#0000aa\"/>"
    "<rect x=\"2\" y=\"4\" width=\"9\" height=\"2\" fill=\"#ffff55\"/>"
    "<rect x=\"2\" y=\"8\" width=\"12\" height=\"2\" fill=\"#aaaaaa\"/></svg>\n";

}  // namespace

namespace {

// A JSON string of UTF-8 text that is safe inside a <script> element too.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Milliseconds(double seconds) {
  // Adding 0.5 before the cut rounds to the nearest millisecond for times that are not negative:
  // 0.0126 seconds gives 13.
  return std::to_string(static_cast<long long>(seconds * 1000 + 0.5));
}

}  // namespace

std::string PageLook(const PictureStyle& style) {
  char text[96];
  // The cast keeps the ratio of the heights from being an integer division. The ice flag is
  // written as a JSON word, without quotes.
  std::snprintf(text, sizeof text, "{\"letterWidth\":%d,\"aspect\":%.2f,\"ice\":%s}",
                style.letter_width, static_cast<double>(style.height()) / kPngHeight,
                style.ice_colours ? "true" : "false");
  return text;
}

std::string AttractScript(const std::vector<TapeStep>& steps) {
  std::vector<std::string> out;
  for (const TapeStep& step : steps) {
    switch (step.kind) {
      case TapeStep::Kind::kKey:
        // A key without a delay gets no wait entry.
        if (step.seconds > 0) out.push_back("{\"wait\":" + Milliseconds(step.seconds) + "}");
        out.push_back(std::to_string(console::KeyNumber(step.key)));
        break;
      case TapeStep::Kind::kWait:
        out.push_back("{\"wait\":" + Milliseconds(step.seconds) + "}");
        break;
      case TapeStep::Kind::kWaitUntil:
        // The step holds code page 437 bytes, and JsonString passes bytes from 0x80 up unchanged,
        // so they must be made UTF-8 first.
        out.push_back("{\"until\":" + JsonString(console::Cp437ToUtf8(step.text)) +
                      ",\"within\":" + Milliseconds(step.seconds) + "}");
        break;
      default:  // what a tape checks or marks is no part of the show
        break;
    }
  }
  std::string joined = "[";
  // A joined text longer than the opening bracket already has an entry and needs a comma. No steps
  // at all give "[]".
  for (const std::string& s : out) joined += (joined.size() > 1 ? "," : "") + s;
  return joined + "]";
}

std::string MakeWebPage(std::string_view player_page, const std::string& player_file,
                        const std::string& title, std::string_view archive,
                        const std::string& attract, const std::string& look) {
  // Compressed first, since Base64 makes four characters of every three bytes. Its alphabet has
  // neither < nor @, so the archive cannot end its element or look like a marker.
  return FillMarkers(player_page, player_file, title, Base64(Deflate(archive)), attract, look);
}

SeparatePage MakeSeparatePage(std::string_view player_page, const std::string& player_file,
                              const std::string& title, std::string_view archive,
                              const std::string& stem, const std::string& attract,
                              const std::string& look) {
  SeparatePage out;
  // page refers to out.html, so each cut below edits the result itself. The archive's text is left
  // empty here, as the archive gets a file of its own.
  std::string& page = out.html = FillMarkers(player_page, player_file, title, "", attract, look);
  auto name = [&](const char* extension) { return stem + extension; };
  // What the page held as its icon is dropped; the file gets kIcon instead.
  Cut(page, "<link rel=\"icon\" href=\"", "\">",
      "<link rel=\"icon\" href=\"" + UrlOf(name(".svg")) + "\">", player_file);
  out.files.emplace_back(name(".svg"), std::string(kIcon));
  std::string style =
      Cut(page, "<style>\n", "</style>\n",
          "<link rel=\"stylesheet\" href=\"" + UrlOf(name(".css")) + "\">\n", player_file);
  out.files.emplace_back(name(".css"), style);
  // The player's and the archive's elements both open with this text and differ in the id that
  // follows.
  const std::string data = "<script type=\"application/octet-stream\" id=\"";
  std::string player =
      Cut(page, data + "player\">", "</script>",
          data + "player\" data-src=\"" + UrlOf(name(".wasm")) + "\"></script>", player_file);
  // The page holds the player compressed and in Base64, while the .wasm file must hold the plain
  // module, so both steps are undone here.
  std::optional<std::string> wasm = Inflate(FromBase64(player));
  if (!wasm) throw ToolError(player_file, 0, "holds a damaged player");
  out.files.emplace_back(name(".wasm"), std::move(*wasm));
  // The element stays in the page with its id, now empty and with a data-src that names the file.
  Cut(page, data + "archive\">", "</script>",
      data + "archive\" data-src=\"" + UrlOf(name(".wad")) + "\"></script>", player_file);
  out.files.emplace_back(name(".wad"), std::string(archive));
  // Matches only a script tag without attributes, so the data elements above, which carry a type
  // and an id, are not taken for the page's script.
  std::string script = Cut(page, "<script>\n", "</script>\n",
                           "<script src=\"" + UrlOf(name(".js")) + "\"></script>\n", player_file);
  out.files.emplace_back(name(".js"), script);
  return out;
}

// The path is empty when no player page was set at build time.
std::filesystem::path PlayerPagePath() {
#ifdef WADPACK_PLAYER_PAGE
  // An installed wadpack finds the page beside it in the installed tree; a
  // wadpack in the build tree finds the one the build made.
  std::error_code error;
  // On Linux this link names the running program's own file. If it cannot be read, the build's
  // page is used.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path installed = self.parent_path() / WADPACK_PLAYER_INSTALLED;
    // The form with an error code does not throw; a path that cannot be checked counts as absent.
    if (std::filesystem::exists(installed, error)) return installed;
  }
  return WADPACK_PLAYER_PAGE;
#else
  return {};
#endif
}

}  // namespace tools
