/*
 * Turns a TOML manifest into the bytes of a WAD archive, or into a list of mistakes placed at
 * manifest lines. One builder object scans and parses the text, then takes the [[entry]] tables in
 * order and after them the [[key]] tables, feeding an archive writer and lists that remember which
 * line each written item came from. Mistakes are collected rather than thrown, so one run can tell
 * several. If none came up, the writer's archive is read back and put through the same checks as a
 * finished archive, and those findings are led back to manifest lines through the lists. The
 * archive is handed over only when no error is left.
 */
#include "tools/make/build.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>

#include "archive/event_commands.h"
#include "archive/key_table.h"
#include "archive/wad_format.h"
#include "archive/writer.h"
#include "model/cp437.h"
#include "tools/make/archive_reader.h"
#include "tools/make/check.h"
#include "tools/make/names.h"
#include "tools/make/screen_sources.h"
#include "tools/make/source_formats.h"
#include "tools/make/toml_prescan.h"

namespace tools {

namespace {

// Gives the 1-based line where the parser met the node, so it makes sense only for nodes that came
// out of a parsed text.
int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// The character at a parser's position (1-based line and column), '\0' past the end.
char CharacterAt(std::string_view text, const toml::source_position& where) {
  std::size_t at = 0;
  for (toml::source_index line = 1; line < where.line && at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    // When no further line break exists, the position jumps to the end of the text. That ends the
    // loop and lets the last test answer '\0' instead of a character from the wrong line.
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  // Columns count from 1. The test for 0 matters because the column is unsigned, and subtracting 1
  // from 0 would wrap to a huge offset.
  at += where.column > 0 ? where.column - 1 : 0;
  return at < text.size() ? text[at] : '\0';
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
// A text in code page 437 (a name, an argument) as an author wrote it: quoted UTF-8.
std::string Shown(std::string_view cp437) { return TomlString(cp437); }

// Serves a single build: the lists fill up as tables are read, and Finish moves them out into the
// result. sources_ and entry_lines_ must get one item for each entry added to the writer, and
// key_lines_ one for each definition, because later steps index them by the writer's numbers.
class ManifestBuilder {
  struct MadeEntry {
    std::string name;
    std::string data;
    std::string reserved;  // the rows of a taller picture, else empty
  };

 public:
  // Source files are looked for beside the manifest. A bare manifest name has an empty parent
  // path, which leaves them relative to the working directory. The options are held by reference
  // and must outlive the builder.
  ManifestBuilder(const std::filesystem::path& manifest, const BuildOptions& options)
      : file_(manifest.string()), folder_(manifest.parent_path()), options_(options) {}

  // Stops early only when the text cannot be scanned or parsed. After that a bad table does not
  // keep the next ones from being examined, and each way out goes through Finish, so the result
  // has the same shape whether or not the build worked.
  BuildResult Build(std::string_view text) {
    if (std::string stray = ManifestPrescan(text); !stray.empty()) {
      // The scan's answer has the form "LINE: message". From "12: text" the number conversion
      // stops at the colon and yields 12, and the message begins two characters after the colon,
      // past the blank.
      const std::size_t colon = stray.find(": ");
      Error(std::atoi(stray.c_str()), stray.substr(colon + 2));
      return Finish();
    }
    toml::table root;
    try {
      root = toml::parse(text, file_);
    } catch (const toml::parse_error& e) {
      // The parser gives up at its first syntax error, so this is the only mistake told for such a
      // text. The character at that spot is passed along to help word the message.
      Error(static_cast<int>(e.source().begin.line),
            TomlProblemInWords(e.description(), CharacterAt(text, e.source().begin)));
      return Finish();
    }
    // Only noted during the walk over the root and worked through afterwards, so that entries come
    // before keys whatever order the root yields its settings in. Both point into root, which
    // lives until Build returns.
    const toml::array* entries = nullptr;
    const toml::array* keys = nullptr;
    for (auto&& [name, node] : root) {
      if (name.str() == "entry" || name.str() == "key") {
        const toml::array* list = node.as_array();
        // Passing this test is what lets the two loops further down dereference as_table() on each
        // element without looking.
        if (!list || !list->is_array_of_tables()) {
          Error(LineOf(node), "\"" + std::string(name.str()) + "\" must be written as [[" +
                                  std::string(name.str()) + "]] tables");
          continue;
        }
        (name.str() == "entry" ? entries : keys) = list;
      } else if (name.str() == "title") {
        Title(root);
      } else {
        Error(static_cast<int>(name.source().begin.line),
              "unknown setting \"" + std::string(name.str()) +
                  "\" (a manifest holds a title, [[entry]] and [[key]] tables)");
      }
    }
    if (entries)
      for (const toml::node& node : *entries) Entry(*node.as_table());
    if (keys)
      for (const toml::node& node : *keys) Key(*node.as_table());
    if (!key_table_line_ && keys && !keys->empty())
      Error(LineOf(*keys->get(0)), "key definitions but no entry of type \"keys\" to hold them");
    else if (!key_table_line_)
      Error(1, "no key table: the shell needs an entry of type \"keys\" (named KEYDEF)");
    return Finish();
  }

 private:
  // A mistake, kept apart from its place so that build and check can each tell it their way.
  struct Mistake {
    // The file is usually the manifest, but a reader's ToolError brings its own. A line of 0
    // stands for a mistake that belongs to no single line.
    std::string file;
    int line;
    std::string message;
  };

  // Recording a mistake does not stop anything: the caller decides whether to return or to go on
  // and look for more. A single recorded mistake is enough to make Finish withhold the archive.
  void Error(int line, const std::string& message) { errors_.push_back({file_, line, message}); }
  void Error(const ToolError& e) { errors_.push_back({e.file(), e.line(), e.message()}); }
  void Error(const std::string& file, int line, const std::string& message) {
    errors_.push_back({file, line, message});
  }

  // Works in stages that can each add errors: positions first, then the checks on the built
  // archive. That is why errors_ is tested again after each stage instead of once at the top.
  BuildResult Finish() {
    // Skipped after a mistake, since entries that were refused are missing from the writer and the
    // positions computed from the rest would mean little.
    if (errors_.empty()) CheckPositions();
    BuildResult result;
    std::string archive;
    if (errors_.empty()) {
      archive = writer_.Build();
      Check(archive, result);
    } else {
      // On this path the report is nothing but the errors. When the archive was built, Check has
      // filled the report instead, with warnings and findings together.
      for (const Mistake& m : errors_)
        result.report.push_back(Located(m.file, m.line, "error: " + m.message));
    }
    // Must come after the branch above, because Check may just have added errors of its own.
    for (const Mistake& m : errors_) result.errors.push_back(Located(m.file, m.line, m.message));
    // Handed over for failed builds too, so the caller learns which paths were tried even when one
    // of them is missing.
    result.sources = std::move(looked_for_);
    // A failed build tells only its errors: a warning then is often only
    // their echo (a key naming an entry whose source was misnamed).
    if (result.errors.empty()) {
      result.warnings = std::move(warnings_);
      result.notes = std::move(notes_);
      result.archive = std::move(archive);
      // Counts entries in the archive, not tables in the manifest: a table with "pages" that made
      // three screens counts as three.
      result.entries = static_cast<int>(entry_lines_.size());
      result.keys = static_cast<int>(key_lines_.size());
    }
    return result;
  }

  // Runs wadpack check's checks on the archive made, each finding at the
  // line of its [[entry]] or [[key]]: their errors are the build's (unless
  // it is forced: then they warn), their warnings join the build's.
  void Check(const std::string& archive, BuildResult& result) {
    // Reads the finished bytes back instead of reusing the builder's own data, so the checks judge
    // what a reader of the archive would find.
    ArchiveContents contents = ReadArchive(archive, file_);
    // Lets a finding that mentions another definition name it by its manifest line. Definitions
    // count from 1 and the list from 0, so definition 3 is lines[2].
    struct ManifestCitations : Citations {
      const std::vector<int>& lines;
      explicit ManifestCitations(const std::vector<int>& key_lines) : lines(key_lines) {}
      std::string Definition(int definition) const override {
        return "the [[key]] at line " + std::to_string(lines[definition - 1]);
      }
    } citations(key_lines_);
    std::vector<Finding> findings = CheckArchive(archive, contents, options_.check, citations);
    // Puts findings in manifest order, those without a line first. The sort is stable so that
    // several findings on one line stay in the order the checks gave them.
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
      return FindingLine(a) < FindingLine(b);
    });
    // Copied before the loop appends to warnings_. The report thus opens with the warnings from
    // reading the sources, and the findings added below do not appear in it twice.
    result.report = warnings_;
    for (const Finding& f : findings) {
      const int line = FindingLine(f);
      const bool error = f.severity == Severity::kError;
      result.report.push_back(Located(file_, line, (error ? "error: " : "warning: ") + f.message));
      // With force, an error finding lands among the warnings and the archive is still handed
      // over, but its line in the report keeps the word "error". Mistakes found while reading the
      // manifest never come through here, so force does not lift them.
      if (error && !options_.force)
        Error(line, f.message);
      else
        warnings_.push_back(Located(file_, line, "warning: " + f.message));
    }
    // Moved out only now, since the sorting and the loop above still needed them.
    result.findings = std::move(findings);
    // These lines about stored SAUCE records go into the report only. They are neither warnings
    // nor notes and have no bearing on whether the build succeeds.
    for (const ArchiveEntry& e : contents.entries)
      if (std::optional<ScreenArt> art = ScreenArtOf(e.data); art && art->sauce)
        result.report.push_back(Located(file_, entry_lines_[e.slot - 1],
                                        "entry " + Shown(e.directory.TrimmedName()) +
                                            ": SAUCE record: " + DescribeSauce(*art->sauce)));
  }

  int FindingLine(const Finding& f) const {
    if (f.definition) return key_lines_[f.definition - 1];
    if (f.entry) return entry_lines_[f.entry - 1];
    return 0;
  }

  // Every entry's position in the finished directory fits its field. (A
  // source too large for an entry is refused as it is read.)
  void CheckPositions() {
    // Source tests only where the first entry made from a file would start. The later screens of a
    // "pages" entry, and the key table, which has no source file, are tested only here.
    const std::vector<std::int64_t> sizes = writer_.DataSizes();
    if (int beyond = archive::FirstEntryBeyondRange(sizes)) {
      // The number returned counts from 1, with 0 meaning that all entries fit, hence the step
      // back by one in both lists. An empty source name marks the key table.
      const auto& [line, source] = sources_[beyond - 1];
      Error(line, BeyondReach(source.empty() ? "the key table"
                                             : "the entry of source file " + Quoted(source),
                              archive::DataPositions(sizes)[beyond - 1]));
    }
  }

  // Allows only the named fields in a table; a misspelt field is a mistake, not a default.
  bool OnlyFields(const toml::table& table, std::initializer_list<std::string_view> allowed,
                  const std::string& what) {
    // Goes on after an unknown field, so each misspelt field in a table is told in one run. The
    // caller drops the whole table on false.
    bool ok = true;
    for (auto&& [name, node] : table) {
      (void)node;
      if (std::find(allowed.begin(), allowed.end(), name.str()) == allowed.end()) {
        std::string list;
        for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        Error(static_cast<int>(name.source().begin.line), "unknown field \"" +
                                                              std::string(name.str()) + "\" in " +
                                                              what + " (fields: " + list + ")");
        ok = false;
      }
    }
    return ok;
  }

  // A string field in code page 437 of at most `limit` bytes.
  std::optional<std::string> Text(const toml::table& table, std::string_view field,
                                  std::size_t limit, const std::string& what, bool integer_too) {
    // Returns nothing both for an absent field, silently, and for a bad one, after telling the
    // mistake. Callers that must tell the two apart ask table.get(field) again: if the field is
    // there, the error is already recorded.
    const toml::node* node = table.get(field);
    if (!node) return std::nullopt;
    std::string utf8;
    if (const auto* s = node->as_string()) {
      utf8 = s->get();
    } else if (const auto* n = node->as_integer(); n && integer_too) {
      // Stores the number's decimal value, not its spelling: arg1 = 0x10 becomes the text "16".
      utf8 = std::to_string(n->get());
    } else {
      Error(LineOf(*node),
            what + " must be a " + (integer_too ? "whole number or a text" : "text"));
      return std::nullopt;
    }
    // The limit below is measured on the converted bytes, because the archive stores one byte per
    // character. An "é" takes two bytes in the manifest's UTF-8 but only one of the field's
    // places.
    std::size_t bad_at = 0;
    std::optional<std::string> bytes = CodePageText(utf8, &bad_at);
    if (!bytes) {
      CodePageProblem problem = DescribeCodePageProblem(utf8, bad_at);
      Error(LineOf(*node),
            what + ", character " + std::to_string(problem.column) + ": " + problem.what);
      return std::nullopt;
    }
    if (bytes->size() > limit) {
      Error(LineOf(*node), what + " is " + std::to_string(bytes->size()) +
                               " characters long; the field holds " + std::to_string(limit));
      return std::nullopt;
    }
    return bytes;
  }

  // The archive's title, kept where the shell does not read it (the key
  // table header's spare bytes) for the pages wadpack web makes.
  void Title(const toml::table& root) {
    // Nothing here means a mistake already told, since Build calls this only when the setting is
    // present.
    std::optional<std::string> title =
        Text(root, "title", archive::kMaxTitleBytes, "the title", false);
    if (!title) return;
    if (title->empty()) {
      Error(LineOf(*root.get("title")), "the title is empty (leave it out for none)");
      return;
    }
    // The title travels inside the key table's header, so it has a place only because a manifest
    // without a key table is refused anyway.
    writer_.key_table_reserved = archive::TitleField(*title);
  }

  // The pointer leads into the parsed table and stays good as long as that table does. As with
  // Text, a null can mean absent or of the wrong type, and only the second has been told.
  const std::string* StringField(const toml::table& table, std::string_view field,
                                 const std::string& what) {
    const toml::node* node = table.get(field);
    if (!node) return nullptr;
    if (!node->is_string()) {
      Error(LineOf(*node), what + " must be a text");
      return nullptr;
    }
    return &node->as_string()->get();
  }

  // The bytes of a source file, or nothing after an error at the "source" line.
  std::optional<std::string> Source(const toml::table& table, const std::string& what,
                                    std::string* path_out) {
    // Tests run from cheap to costly: field present, field a text, file there, position within
    // reach, and only then is the file read. path_out is filled as soon as the path is known,
    // before the file is looked for.
    const toml::node* node = table.get("source");
    if (!node) {
      Error(LineOf(table), what + " needs a \"source\" file");
      return std::nullopt;
    }
    const std::string* relative = StringField(table, "source", "\"source\"");
    if (!relative) return std::nullopt;
    // An absolute path in the manifest replaces the folder altogether; that is how the path
    // operator joins the two.
    std::filesystem::path path = folder_ / *relative;
    *path_out = path.string();
    // Noted before the test for existence, so a missing file is listed among the sources too.
    looked_for_.push_back(path);
    std::error_code ec;
    // This form reports failure through ec instead of throwing. A path that cannot be examined
    // gives false and is told as not found.
    if (!std::filesystem::exists(path, ec)) {
      Error(LineOf(*node),
            "source file " + Quoted(*relative) + " not found (looked for " + path.string() + ")");
      return std::nullopt;
    }
    // An entry past the directory's reach is refused whatever its source
    // holds, so the source is not read: the sources before it hold too much.
    if (std::int64_t at = writer_.NextDataPosition(); at > archive::kMaxPosition) {
      Error(LineOf(*node), BeyondReach("the entry of source file " + Quoted(*relative), at));
      return std::nullopt;
    }
    try {
      // The reader's message is re-told at the manifest's "source" line, as in: source file "x" is
      // N bytes; an entry holds at most LIMIT.
      return ReadWholeFile(path, archive::kMaxEntrySize, "an entry holds");
    } catch (const ToolError& e) {
      Error(LineOf(*node), "source file " + Quoted(*relative) + " " + e.message());
      return std::nullopt;
    }
  }

  static std::string BeyondReach(const std::string& what, std::int64_t position) {
    return what + " would start at position " + std::to_string(position) +
           "; the directory reaches at most " + std::to_string(archive::kMaxPosition);
  }

  // Checks one table from the outside in: fields, type, name or pages, then the source and what is
  // made of it. Nothing reaches the writer until the whole table has yielded its data, so a
  // refused table leaves no partial entries behind.
  void Entry(const toml::table& table) {
    int line = LineOf(table);
    // Counts tables as they are met, including ones refused later. Screens beyond a table's first
    // are added once they have been made.
    if (++entry_count_ > archive::kMaxEntries) {
      TooManyEntries(line);
      return;
    }
    if (!OnlyFields(table,
                    {"name", "type", "source", "format", "colours", "header", "reserved", "rows",
                     "pages", "sauce", "font", "aspect", "ice"},
                    "[[entry]]"))
      return;
    const std::string* type = StringField(table, "type", "\"type\"");
    if (!type) {
      // A null type may also be one that is not a text, which StringField has told already; only a
      // missing one needs a message here.
      if (!table.get("type")) Error(line, "the entry needs a \"type\": " + EntryTypeList());
      return;
    }
    // Read before the type is looked up because the key table may leave its name out, while other
    // types need a name or "pages".
    std::optional<std::string> name =
        Text(table, "name", archive::kNameWidth, "the entry name", false);
    const SourceFormat* kind = FindEntryType(*type);
    if (kind && kind->key_table) {
      KeyTableEntry(table, name, line);
      return;
    }
    if (!name && table.get("name")) return;
    if (!kind) {
      Error(LineOf(*table.get("type")),
            "unknown entry type " + Quoted(*type) + " (" + EntryTypeList() + ")");
      return;
    }
    std::optional<std::string> pages;
    // On a type without formats "pages" is not read here. Such a table must still have a name, and
    // the field loop further down refuses the "pages" in it.
    if (const toml::node* node = table.get("pages"); node && HasFormats(*type)) {
      pages = Text(table, "pages", archive::kNameWidth, "\"pages\"", false);
      if (!pages) return;
      if (name) {
        std::string shown = console::Cp437ToUtf8(archive::TrimBlanks(*pages));
        Error(LineOf(*node), "an entry with \"pages\" has no \"name\": its screens are named " +
                                 shown + "1, " + shown + "2 and so on");
        return;
      }
      if (archive::TrimBlanks(*pages).empty()) {
        Error(LineOf(*node), "\"pages\" needs the name the screens are numbered after");
        return;
      }
    } else if (!name) {
      Error(line, "the entry needs a \"name\" (up to 8 characters)");
      return;
    }
    std::string trimmed = archive::TrimBlanks(name.value_or(""));
    std::string what =
        pages ? "entry pages " + Shown(archive::TrimBlanks(*pages)) : "entry " + Shown(trimmed);
    // A plain entry named KEYDEF ahead of the key table passes, since the last one counts.
    // Numbered screens cannot clash: pages = "KEYDEF" gives "KEYDEF1" and so on.
    if (name && trimmed == archive::kKeyTableName && key_table_line_)
      Error(line,
            "only the key table may be named KEYDEF after it: the shell loads the last "
            "KEYDEF entry as its key table");
    // Misplaced fields are recorded without returning, so that problems with the source file show
    // up in the same run.
    for (std::string_view field :
         {"colours", "format", "rows", "pages", "sauce", "font", "aspect", "ice"})
      if (table.get(field) && !HasFormats(*type))
        Error(LineOf(*table.get(field)),
              "\"" + std::string(field) + "\" belongs to screen entries");
    if (table.get("header") && !kind->header)
      Error(LineOf(*table.get("header")), "\"header\" belongs to text entries");
    std::string path;
    std::optional<std::string> bytes = Source(table, what, &path);
    if (!bytes) return;
    std::vector<MadeEntry> made;
    // Picture readers report by throwing, with the file and line of the art itself. Caught here,
    // such an error costs this one entry and the build goes on to the next table.
    try {
      if (HasFormats(*type)) {
        made = ScreenData(table, *bytes, path, name, pages);
      } else if (std::optional<std::string> data = EntryData(*kind, table, *bytes, path)) {
        // The name is sure to be there: a type without formats cannot use "pages", and a table
        // with neither has been refused above.
        made.push_back({*name, std::move(*data), ""});
      }
    } catch (const ToolError& e) {
      Error(e);
      return;
    }
    // An empty list means that a mistake has been told, not that the source held no screens to
    // store.
    if (made.empty()) return;
    // The table itself was counted at the top, so four screens add three. The test comes before
    // any of them is written, so a table that goes over the limit adds none.
    entry_count_ += static_cast<int>(made.size()) - 1;
    if (entry_count_ > archive::kMaxEntries) {
      TooManyEntries(line);
      return;
    }
    // Looking at the first screen is enough: the rows record depends on the picture's height, so
    // the screens of one picture either all have it or all lack it.
    if (table.get("reserved") && !made.front().reserved.empty()) {
      Error(LineOf(*table.get("reserved")),
            "\"reserved\" cannot go with \"rows\" or \"pages\" on a picture taller than a "
            "screen: its screens keep there which rows they show");
      return;
    }
    for (MadeEntry& entry : made) {
      // The entry and its two list items are added together, once per screen, which keeps the
      // lists in step with the writer's numbering. All screens of one table share its line.
      int index = writer_.AddEntry(entry.name, std::move(entry.data));
      sources_.push_back({LineOf(*table.get("source")), table.get("source")->as_string()->get()});
      entry_lines_.push_back(line);
      if (!entry.reserved.empty())
        writer_.SetReserved(index, entry.reserved);
      else
        Reserved(table, index);
    }
  }

  void TooManyEntries(int line) {
    // Each table past the limit comes through here; the flag keeps that to a single message, at
    // the first one.
    if (too_many_entries_) return;
    too_many_entries_ = true;
    Error(line, "more than " + std::to_string(archive::kMaxEntries) +
                    " entries; the directory holds at most " +
                    std::to_string(archive::kMaxEntries));
  }

  void KeyTableEntry(const toml::table& table, const std::optional<std::string>& name, int line) {
    if (key_table_line_) {
      Error(line, "a second key table; the first is at line " + std::to_string(key_table_line_));
      return;
    }
    // Set before the name is examined, so that a key table with a bad name still counts as the one
    // key table, both for finding a second and for the check after all tables are read.
    key_table_line_ = line;
    if (!name && table.get("name")) return;  // its mistake is told already
    std::string stored = name.value_or(archive::kKeyTableName);
    if (archive::TrimBlanks(stored) != archive::kKeyTableName) {
      Error(LineOf(*table.get("name")),
            "the key table must be named KEYDEF, not " + Shown(archive::TrimBlanks(stored)));
      return;
    }
    // These mistakes do not stop the entry from being added; being recorded, they are enough to
    // fail the build.
    for (std::string_view field : {"source", "format", "colours", "header"})
      if (const toml::node* node = table.get(field))
        Error(LineOf(*node), "\"" + std::string(field) +
                                 "\" does not belong to the key table (it is made from the "
                                 "[[key]] tables)");
    // Only takes the key table's place among the entries. Its definitions follow later, when Build
    // turns to the [[key]] tables.
    int index = writer_.AddKeyTable(stored);
    sources_.push_back({line, ""});
    entry_lines_.push_back(line);
    Reserved(table, index);
  }

  void Reserved(const toml::table& table, int index) {
    if (std::optional<std::string> reserved =
            Text(table, "reserved", archive::kReservedWidth, "\"reserved\" (4 bytes)", false)) {
      // A shorter text is filled up with zero bytes: "ab" is stored as 'a', 'b', 0, 0. Without the
      // field the writer's own value stays as it is.
      reserved->resize(archive::kReservedWidth, '\0');
      writer_.SetReserved(index, *reserved);
    }
  }

  // The screens a screen source makes: one, or with "pages" one per 25 rows of the picture.
  std::vector<MadeEntry> ScreenData(const toml::table& table, const std::string& bytes,
                                    const std::string& path, const std::optional<std::string>& name,
                                    const std::optional<std::string>& pages) {
    // Settles the format, then the fields that go with it, before any reader runs. An empty list
    // returned from here means the mistake is already recorded.
    std::string format;
    const SourceFormat* source = nullptr;
    if (const std::string* f = StringField(table, "format", "\"format\"")) {
      format = *f;
    } else if (table.get("format")) {
      return {};
    } else {
      std::string ext = std::filesystem::path(path).extension().string();
      // Lower-cased so that ART.ANS is treated like art.ans. The character goes through unsigned
      // char because tolower is undefined for negative values.
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const SourceFormat* guessed = ScreenFormatOfExtension(ext);
      if (!guessed) {
        Error(LineOf(table), "say which \"format\" the screen source has: " + ScreenFormatList() +
                                 " (it is only guessed from " + ScreenFormatList(true) + ")");
        return {};
      }
      format = guessed->format;
    }
    // An explicit empty format is not looked up at all; it leaves source null and is told as
    // unknown.
    if (!format.empty()) source = FindSourceFormat("screen", format);
    if (!source) {
      Error(LineOf(*table.get("format")),
            "unknown screen format " + Quoted(format) + " (" + ScreenFormatList() + ")");
      return {};
    }
    int foreground = 7, background = 0;
    if (const toml::node* node = table.get("colours")) {
      const toml::array* pair = node->as_array();
      // Both stay empty when the value is not a list of two or an item is no number, so the one
      // test below covers wrong shape, wrong type and wrong range.
      std::optional<std::int64_t> f, b;
      if (pair && pair->size() == 2) {
        f = pair->get(0)->value<std::int64_t>();
        b = pair->get(1)->value<std::int64_t>();
      }
      if (!f || !b || *f < 0 || *f > 31 || *b < 0 || *b > 7) {
        Error(LineOf(*node), "\"colours\" must be [foreground, background]: 0..31 and 0..7");
        return {};
      }
      if (!source->colours) {
        Error(LineOf(*node), "\"colours\" belongs to markup screens");
        return {};
      }
      foreground = static_cast<int>(*f);
      background = static_cast<int>(*b);
    }
    const toml::node* rows = table.get("rows");
    for (std::string_view field : {"rows", "pages", "sauce", "font", "aspect", "ice"})
      if (const toml::node* node = table.get(field); node && !source->read_picture) {
        Error(LineOf(*node),
              "\"" + std::string(field) + "\" belongs to " + PictureFormatList() + " screens");
        return {};
      }
    if (rows && pages) {
      Error(LineOf(*rows),
            "\"rows\" and \"pages\" exclude each other: rows takes one screen of the picture, "
            "pages all of them");
      return {};
    }
    std::optional<int> first;
    if (rows) {
      first = FirstRow(*rows);
      if (!first) return {};
    }
    // This kind of reader makes the whole entry itself. Formats without a picture reader had
    // "pages" refused above, and Entry demands a name when there is no "pages", which is why the
    // name can be used unchecked.
    if (source->read_entry) {
      std::vector<ToolError> errors;
      std::optional<std::string> data = source->read_entry({.bytes = bytes,
                                                            .path = path,
                                                            .foreground = foreground,
                                                            .background = background,
                                                            .warnings = &warnings_,
                                                            .errors = &errors});
      // Errors are passed on even when data came with them. The screen is then still made, so
      // later checks can run, but the build fails.
      for (const ToolError& e : errors) Error(e);
      if (!data) return {};
      return {{*name, std::move(*data), ""}};
    }
    Picture picture = source->read_picture(bytes, path);
    std::optional<bool> convert = IceChoice(table);
    if (!convert) return {};
    // Set anew for each picture, because PictureNotes reads it to decide whether a warning about
    // blinking cells still applies.
    ice_converted_ = *convert;
    // Has to happen before the screens are cut out below, since they take their cells from the
    // picture as it stands then.
    if (*convert) ConvertIce(picture, path);
    std::optional<std::string> trailer = StoredSauce(table, picture, path);
    if (!trailer) return {};
    int height = picture.rows();
    std::vector<int> firsts;
    if (pages) {
      // Rows count from 1, so the first screen starts at row 1, the second at 26 and the third at
      // 51.
      for (int page = 0; page < PictureScreens(picture); ++page) firsts.push_back(page * 25 + 1);
    } else if (first) {
      // A picture shorter than a screen counts as 25 rows, which leaves first = 1 as its only
      // choice. With 40 rows, first = 16 ends exactly at row 40 and passes, while 17 would need
      // row 41 and is refused.
      int last = std::max(height, 25);
      if (*first + 24 > last) {
        Error(LineOf(*rows), "rows = [" + std::to_string(*first) + ", " +
                                 std::to_string(*first + 24) + "] go below the art, which is " +
                                 std::to_string(height) + " rows tall: the last 25 are [" +
                                 std::to_string(last - 24) + ", " + std::to_string(last) + "]");
        return {};
      }
      firsts.push_back(*first);
    } else {
      // With neither "rows" nor "pages" the picture has to do as a single screen, shown from its
      // first row.
      RequireOneScreen(picture, path);
      firsts.push_back(1);
    }
    std::vector<MadeEntry> made;
    std::string page_name = pages ? archive::TrimBlanks(*pages) : "";
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      std::string entry_name = pages ? page_name + std::to_string(i + 1) : *name;
      // The number uses up room in the name: "GALLERY" works through screen 9, but "GALLERY10" is
      // nine characters. The return drops the screens already made, so no part of the picture is
      // stored.
      if (entry_name.size() > static_cast<std::size_t>(archive::kNameWidth)) {
        Error(LineOf(*table.get("pages")),
              "pages = " + Shown(page_name) + " names screen " + std::to_string(i + 1) + " " +
                  Shown(entry_name) + ", " + std::to_string(entry_name.size()) +
                  " characters; a name holds " + std::to_string(archive::kNameWidth));
        return {};
      }
      // Each screen carries the same trailer after its image. The record of which rows it shows is
      // made only for pictures taller than 25 rows, and Entry then puts it in the reserved field.
      made.push_back({entry_name, ScreenImageWithSauce(PictureScreen(picture, firsts[i]), *trailer),
                      height > 25 ? PictureRowsRecord(firsts[i], height) : ""});
    }
    PictureNotes(picture, path, firsts, made);
    return made;
  }

  // Whether the picture's bright backgrounds are to be converted: ice =
  // "convert", or "blink" (the default: the top bit stays, and blinks).
  // Nothing after an error.
  std::optional<bool> IceChoice(const toml::table& table) {
    // Three answers: true to convert, false for "blink" or no field at all, and nothing after a
    // mistake. Callers must test for the last before using the value.
    const toml::node* node = table.get("ice");
    if (!node) return false;
    const std::string* value = StringField(table, "ice", "\"ice\"");
    if (!value) return std::nullopt;
    if (*value != "convert" && *value != "blink") {
      Error(LineOf(*node),
            "\"ice\" is \"convert\" (bright backgrounds rewritten to show "
            "without blinking) or \"blink\"");
      return std::nullopt;
    }
    return *value == "convert";
  }

  // Rewrites the picture's iCE cells, telling those it could not.
  void ConvertIce(Picture& picture, const std::string& path) {
    const IceConversion done = ConvertIceColours(picture);
    if (done.left.empty()) return;
    // Keeps the warning readable on large art: with 11 cells left over, eight are named and the
    // text ends in "and 3 more".
    constexpr std::size_t kNamed = 8;
    std::string where;
    for (std::size_t i = 0; i < done.left.size() && i < kNamed; ++i)
      where += std::string(i ? "; " : "") + "row " + std::to_string(done.left[i].first) +
               ", column " + std::to_string(done.left[i].second);
    if (done.left.size() > kNamed)
      where += "; and " + std::to_string(done.left.size() - kNamed) + " more";
    warnings_.push_back(Located(
        path, 0,
        "warning: " + std::to_string(done.left.size()) + " of " + std::to_string(done.bright) +
            " bright-background cells cannot be shown without blinking, and blink: " + where));
  }

  // What a picture's screens carry after their image: nothing, or with
  // sauce = "keep" the record of the art as read, or with a font or an
  // aspect the record (the art's, else a new one) saying them. Nothing
  // after an error.
  std::optional<std::string> StoredSauce(const toml::table& table, const Picture& picture,
                                         const std::string& path) {
    struct Choice {
      std::string_view field;
      std::vector<std::pair<std::string_view, int>> values;  // value, flag bits ("sauce": -1)
      int mask;
    };
    // Each mask covers the bits of its own field only, so a font can be set without touching the
    // aspect and the other way round. The value -1 asks to keep the record but leaves those bits
    // as the art has them.
    const Choice choices[] = {
        {"font",
         {{"sauce", -1}, {"vga8", kSauceSpacing8}, {"vga9", kSauceSpacing9}},
         kSauceSpacingMask},
        {"aspect",
         {{"sauce", -1}, {"square", kSauceAspectSquare}, {"dos", kSauceAspectLegacy}},
         kSauceAspectMask},
    };
    // keep means a record is to be stored, drop that the author ruled it out, and changed that its
    // flags were altered, so the art's own bytes will no longer do.
    bool keep = false, drop = false, changed = false;
    if (const std::string* value = StringField(table, "sauce", "\"sauce\"")) {
      keep = *value == "keep";
      drop = *value == "drop";
      if (!keep && !drop) {
        Error(LineOf(*table.get("sauce")),
              "\"sauce\" is \"keep\" (the screens carry the art's "
              "SAUCE record) or \"drop\"");
        return std::nullopt;
      }
    } else if (table.get("sauce")) {
      return std::nullopt;
    }
    // Starts from the art's record, or from a fresh one if it has none. This copy is written out
    // only when a choice below changes it.
    SauceRecord record = picture.sauce.value_or(ScreenSauce());
    for (const Choice& choice : choices) {
      const std::string* value = StringField(table, choice.field, Quoted(choice.field));
      if (!value) {
        if (table.get(choice.field)) return std::nullopt;
        continue;
      }
      const auto found = std::find_if(choice.values.begin(), choice.values.end(),
                                      [&](const auto& v) { return v.first == *value; });
      if (found == choice.values.end()) {
        std::vector<std::string_view> names;
        for (const auto& v : choice.values) names.push_back(v.first);
        Error(LineOf(*table.get(choice.field)), "unknown " + std::string(choice.field) + " " +
                                                    Quoted(*value) + " (" + WordList(names, "or") +
                                                    ")");
        return std::nullopt;
      }
      if (drop) {
        Error(LineOf(*table.get(choice.field)),
              Quoted(choice.field) +
                  " is kept in the screen's SAUCE record, which sauce = "
                  "\"drop\" leaves out");
        return std::nullopt;
      }
      // Naming a font or an aspect is enough to store the record; sauce = "keep" need not be
      // written as well.
      keep = true;
      if (found->second >= 0) {
        // Clears the field's old bits, then puts in the new ones, leaving the rest alone. For
        // instance with mask 6 and new bits 4, flags of 3 become 1 and then 5.
        record.flags = (record.flags & ~choice.mask) | found->second;
        changed = true;
      }
    }
    if (!keep) return "";
    // Reached when the record was asked for as it is, but the art has none. That is worth a
    // warning, not an error, and the screen is stored without a record.
    if (!picture.sauce && !changed) {
      warnings_.push_back(Located(
          file_, LineOf(table),
          "warning: the screen is to keep its SAUCE record, but " + Quoted(path) + " has none"));
      return "";
    }
    // An unaltered record is passed on byte for byte as it was read, rather than encoded again.
    // Only a changed one is built anew, behind an end-of-file mark.
    if (!changed) return picture.trailer;
    return std::string(1, kEndOfFileMark) + SauceBytes(record);
  }

  // The first row of `rows = [first, last]`, where last = first + 24.
  std::optional<int> FirstRow(const toml::node& node) {
    // Both numbers are asked for although one would do, so the manifest shows the range plainly:
    // [26, 50] is accepted and gives 26, while [26, 49] is refused. Whether the picture has those
    // rows is tested later, once it has been read.
    const toml::array* pair = node.as_array();
    std::optional<std::int64_t> first, last;
    if (pair && pair->size() == 2) {
      first = pair->get(0)->value<std::int64_t>();
      last = pair->get(1)->value<std::int64_t>();
    }
    if (!first || !last || *first < 1 || *last != *first + 24 || *first > kMaxPictureRows) {
      Error(LineOf(node),
            "\"rows\" must be [first, first + 24]: the 25 rows of the picture a screen shows, "
            "counted from 1");
      return std::nullopt;
    }
    return static_cast<int>(*first);
  }

  // What an author should know of an imported picture: a warning where it
  // asks for bright backgrounds the shell shows blinking, and for --verbose
  // its SAUCE record and where its rows went.
  void PictureNotes(const Picture& picture, const std::string& path, const std::vector<int>& firsts,
                    const std::vector<MadeEntry>& made) {
    // Only the rows that end up in screens are searched for blinking cells, and the search stops
    // at the first one found, so a picture gets at most one such warning however many screens it
    // makes.
    const std::optional<SauceRecord>& sauce = picture.sauce;
    if (sauce && sauce->ice_colours && !ice_converted_)
      for (int first : firsts)
        if (std::optional<std::pair<int, int>> cell = FirstBlinkingCell(picture, first, 25)) {
          warnings_.push_back(Located(
              path, 0,
              "warning: its SAUCE record asks for iCE colours (the attribute's top bit as a "
              "bright background), but the shell shows such cells blinking (the first at row " +
                  std::to_string(cell->first) + ", column " + std::to_string(cell->second) + ")"));
          break;
        }
    std::string note = path + ": ";
    if (sauce)
      note += "title " + Shown(sauce->title) + ", artist " + Shown(sauce->artist) + ", group " +
              Shown(sauce->group);
    else
      note += "no SAUCE record";
    note += "; " + std::to_string(picture.rows()) + " rows ->";
    // Relies on made and firsts having the same length and order: ScreenData makes one screen for
    // each first row.
    for (std::size_t i = 0; i < made.size(); ++i)
      note += " " + Shown(archive::TrimBlanks(made[i].name)) + " (rows " +
              std::to_string(firsts[i]) + "-" + std::to_string(firsts[i] + 24) + ")";
    notes_.push_back(note);
  }

  // The bytes of an entry whose type has no formats, by its row's reader.
  std::optional<std::string> EntryData(const SourceFormat& kind, const toml::table& table,
                                       const std::string& bytes, const std::string& path) {
    std::optional<std::string> header;
    if (kind.header) {
      header = Text(table, "header", archive::kTextHeaderSize, "\"header\"", false);
      // A missing header is fine and is passed on as empty text; one that is there but bad has
      // been told, and the entry is given up.
      if (!header && table.get("header")) return std::nullopt;
    }
    std::vector<ToolError> errors;
    std::optional<std::string> data = kind.read_entry({.bytes = bytes,
                                                       .path = path,
                                                       .header = header.value_or(""),
                                                       .warnings = &warnings_,
                                                       .errors = &errors});
    for (const ToolError& e : errors) Error(e);
    // Any error discards the data, even if the reader returned some, so the entry is not added.
    return errors.empty() ? data : std::nullopt;
  }

  void Key(const toml::table& table) {
    int line = LineOf(table);
    // Refused definitions count too. Only the first one past the limit is told; the rest are
    // passed over in silence.
    if (++key_count_ > archive::kMaxKeys) {
      if (key_count_ == archive::kMaxKeys + 1)
        Error(line, "more than " + std::to_string(archive::kMaxKeys) +
                        " key definitions; the key table holds at most " +
                        std::to_string(archive::kMaxKeys));
      return;
    }
    if (!OnlyFields(table, {"key", "command", "arg1", "arg2"}, "[[key]]")) return;
    // All four fields are read before any is judged, so one run tells each mistake in the table.
    std::optional<int> key = KeyField(table, line);
    std::optional<int> command = CommandField(table, line);
    // The text may be one byte shorter than the field is wide. Whole numbers are accepted as well
    // and stored as decimal text.
    std::optional<std::string> arg1 =
        Text(table, "arg1", archive::kArgument1Width - 1, "arg1", true);
    std::optional<std::string> arg2 =
        Text(table, "arg2", archive::kArgument2Width - 1, "arg2", true);
    if ((!arg1 && table.get("arg1")) || (!arg2 && table.get("arg2")) || !key || !command) return;
    writer_.AddKey(*key, *command, arg1.value_or(""), arg2.value_or(""));
    // Noted only for definitions that reached the writer, so definition n of the archive is item n
    // - 1 here even when earlier tables were refused.
    key_lines_.push_back(line);
  }

  std::optional<int> KeyField(const toml::table& table, int line) {
    const toml::node* node = table.get("key");
    if (!node) {
      Error(line, "the key definition needs a \"key\"");
      return std::nullopt;
    }
    // A number is taken as the code itself, within the signed 16-bit range. The letter-case rule
    // below applies to keys written as text.
    if (const auto* n = node->as_integer()) {
      if (n->get() < -32768 || n->get() > 32767) {
        Error(LineOf(*node), "key code " + std::to_string(n->get()) + " does not fit 16 bits");
        return std::nullopt;
      }
      return static_cast<int>(n->get());
    }
    if (const auto* s = node->as_string()) {
      const std::string& text = s->get();
      if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
        Error(LineOf(*node), "key " + Quoted(text) +
                                 " never runs: the shell upper-cases keys "
                                 "before matching; write " +
                                 Quoted(std::string(1, console::AsciiUpper(text[0]))) +
                                 " (it runs for both cases)");
        return std::nullopt;
      }
      // Key names and single characters are both left to KeyCode; lower-case letters have been
      // sorted out above because they need a message of their own.
      if (std::optional<int> code = KeyCode(text)) return code;
      Error(LineOf(*node), "unknown key " + Quoted(text) +
                               " (one character, Enter, Esc, Tab, Backspace, Space, "
                               "Ctrl-A..Ctrl-Z, startup, or a number)");
      return std::nullopt;
    }
    Error(LineOf(*node), "\"key\" must be a text or a number");
    return std::nullopt;
  }

  std::optional<int> CommandField(const toml::table& table, int line) {
    const toml::node* node = table.get("command");
    if (!node) {
      Error(line, "the key definition needs a \"command\"");
      return std::nullopt;
    }
    // Any value of 16 bits is accepted, whether or not a named command has that code.
    if (const auto* n = node->as_integer()) {
      if (n->get() < -32768 || n->get() > 32767) {
        Error(LineOf(*node), "command " + std::to_string(n->get()) + " does not fit 16 bits");
        return std::nullopt;
      }
      return static_cast<int>(n->get());
    }
    if (const auto* s = node->as_string()) {
      if (std::optional<int> code = archive::CommandCode(s->get())) return code;
      std::string names;
      // The message draws its names from the same table that defines the commands, so a command
      // added there shows up here without further work.
      for (const archive::EventCommandRow& row : archive::kEventCommands)
        names += std::string(row.name) + ", ";
      Error(LineOf(*node), "unknown command " + Quoted(s->get()) + " (" + names + "or a number)");
      return std::nullopt;
    }
    Error(LineOf(*node), "\"command\" must be a text or a number");
    return std::nullopt;
  }

  std::string file_;
  std::filesystem::path folder_;
  const BuildOptions& options_;
  archive::WadWriter writer_;
  std::vector<Mistake> errors_;
  std::vector<std::string> warnings_;
  std::vector<std::string> notes_;
  bool too_many_entries_ = false;
  bool ice_converted_ = false;  // the picture being made had its iCE cells converted
  // The line of each entry's [[entry]] table and each definition's [[key]], in order.
  std::vector<int> entry_lines_, key_lines_;
  // Where each entry of the writer comes from: the line of its source (of
  // the key table's [[entry]]) and the source as written ("" for the key table).
  std::vector<std::pair<int, std::string>> sources_;
  // Tables seen, whether accepted or not. These serve the limits only; the sizes of the line lists
  // say how many items were really written.
  int entry_count_ = 0, key_count_ = 0;
  // Zero means that no key table has been met, which works because lines count from 1.
  int key_table_line_ = 0;
  std::vector<std::filesystem::path> looked_for_;
};

}  // namespace

// The manifest path is not opened here; it serves to name the file in messages and to find the
// sources beside it. Each call makes a fresh builder, as one cannot be used twice.
BuildResult BuildFromManifestText(std::string_view text, const std::filesystem::path& manifest,
                                  const BuildOptions& options) {
  return ManifestBuilder(manifest, options).Build(text);
}

BuildResult BuildFromManifest(const std::filesystem::path& manifest, const BuildOptions& options) {
  std::string text;
  try {
    text = ReadWholeFile(manifest);
  } catch (const ToolError& e) {
    // Without any text there is nothing to hand to a builder, so the result is filled in by hand
    // in the same two forms: the plain error, and the report line with "error: " in front.
    BuildResult result;
    result.errors.push_back(e.what());
    result.report.push_back(Located(e.file(), e.line(), "error: " + e.message()));
    return result;
  }
  return BuildFromManifestText(text, manifest, options);
}

}  // namespace tools
