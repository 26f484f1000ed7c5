/*
 * Fills a title and an archive into the player's page and finds that page on disk. MakeWebPage
 * copies the page from marker to marker, passing the title through HtmlEscape and the archive
 * through Base64 on the way. PlayerPagePath only gives a path; reading the page is left to the
 * caller.
 */
#include "tools/web_page.h"

#include <unistd.h>

#include <system_error>

#include "tools/names.h"

namespace tools {

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read out as four digits of 6 bits. The casts matter: a plain char
    // of 0x80 or more may be negative, and its sign bits would spill over the other bytes.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
  // "TWE=".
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

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Each input character is translated once, so text that already holds "&lt;" comes out as
      // "&amp;lt;" and shows as it was typed.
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

std::string MakeWebPage(std::string_view player_page, const std::string& player_file,
                        const std::string& title, std::string_view archive) {
  const std::string escaped = HtmlEscape(title);
  std::string out;
  out.reserve(player_page.size() + archive.size() * 4 / 3 + 16);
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
      out.append(player_page.substr(from, at - from)).append(Base64(archive));
      from = at + kArchiveMarker.size();
      saw_archive = true;
    } else {
      // A "@@" that starts neither marker is ordinary page text: it is copied, and the search goes
      // on after it.
      out.append(player_page.substr(from, at + 2 - from));
      from = at + 2;
    }
  }
  out.append(player_page.substr(from));
  // Each marker must occur at least once; one that occurs again is filled in again.
  if (!saw_title || !saw_archive)
    throw ToolError(player_file, 0, "is not the player's page (a marker is missing)");
  return out;
}

std::filesystem::path PlayerPagePath() {
#ifdef WADPACK_PLAYER_PAGE
  // An installed wadpack finds the page beside it in the installed tree; a
  // wadpack in the build tree finds the one the build made.
  std::error_code error;
  // The link gives the running program's own path, whatever the current folder is. If it cannot be
  // read, the build's page is used.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path installed = self.parent_path() / WADPACK_PLAYER_INSTALLED;
    if (std::filesystem::exists(installed, error)) return installed;
  }
  return WADPACK_PLAYER_PAGE;
#else
  return {};
#endif
}

}  // namespace tools
