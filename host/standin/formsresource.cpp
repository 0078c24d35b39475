// Reading form resources and column lists (the format is described in
// host/hostformslib.h).
#include <cstdlib>
#include <map>

#include "host/standin/forms.h"
#include "host/standin/resources.h"

namespace korvex::standin::forms {
namespace {

// What the line parser needs to know about an object kind: whether an id is read, whether it may
// be missing, and the id and title used when the line gives none.
struct KindInfo {
  FormObjKind kind;
  bool hasId;         // the line carries an id
  bool idOptional;    // the id may be left out
  short fixedId;      // ok, cancel, close
  const char* title;  // default title
};

const std::map<std::string, KindInfo>& Kinds() {
  static const std::map<std::string, KindInfo> kinds = {
      {"text", {FormObjKind::kText, true, false, 0, ""}},
      {"edit", {FormObjKind::kEdit, true, false, 0, ""}},
      {"password", {FormObjKind::kEdit, true, false, 0, ""}},
      {"button", {FormObjKind::kButton, true, false, 0, ""}},
      {"ok", {FormObjKind::kButton, false, false, 51, "OK"}},
      {"cancel", {FormObjKind::kButton, false, false, 52, "Cancel"}},
      {"close", {FormObjKind::kButton, false, false, 60, "Close"}},
      {"radio", {FormObjKind::kRadio, true, false, 0, ""}},
      {"imagebutton", {FormObjKind::kImageButton, true, false, 0, ""}},
      {"checkbox", {FormObjKind::kCheckBox, true, false, 0, ""}},
      {"html", {FormObjKind::kHtml, true, false, 0, ""}},
      {"link", {FormObjKind::kLink, true, false, 0, ""}},
      {"table", {FormObjKind::kTable, true, false, 0, ""}},
      {"meter", {FormObjKind::kMeter, true, false, 0, ""}},
      {"subform", {FormObjKind::kSubForm, true, false, 0, ""}},
      {"header", {FormObjKind::kHeader, true, true, 0, ""}},
      {"spacer", {FormObjKind::kSpacer, true, false, 0, ""}},
      {"helplink", {FormObjKind::kHelpLink, false, false, 0, ""}},
  };
  return kinds;
}

// True for the words that are attributes, not a title.
bool IsAttribute(const std::string& word) {
  // Keys are matched as prefixes with their equals sign, so "max=40" is an attribute while a bare
  // "max" is not and would be read as a title or refused.
  static const char* const keys[] = {
      "font=", "max=", "group=", "value=", "bitmap=", "columns=", "form=", "command=", "help="};
  if (word == "hidden" || word == "disabled") return true;
  for (const char* key : keys) {
    if (word.rfind(key, 0) == 0) return true;
  }
  return false;
}

// Splits an object line; an attribute may take a quoted value (key="...").
bool SplitLine(const std::string& line, std::vector<std::string>& words) {
  std::string spaced;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // A backslash inside quotes is copied together with the character after it, so that an escaped
    // quote does not end the quoted part.
    if (quoted && c == '\\' && i + 1 < line.size()) {
      spaced += c;
      spaced += line[++i];
      continue;
    }
    if (!quoted && c == '"' && i > 0 && line[i - 1] == '=') spaced += ' ';
    if (c == '"') quoted = !quoted;
    spaced += c;
  }
  if (!SplitResourceLine(spaced, words)) return false;
  // Join "key=" with the quoted value that follows it.
  std::vector<std::string> joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The IsAttribute test keeps a title that happens to end in an equals sign from swallowing the
    // word after it. A key at the end of the line stays alone and later reads as an empty value.
    if (!words[i].empty() && words[i].back() == '=' && IsAttribute(words[i]) && i + 1 < words.size()) {
      joined.push_back(words[i] + words[i + 1]);
      ++i;
    } else {
      joined.push_back(words[i]);
    }
  }
  words.swap(joined);
  return true;
}

// The whole text must be a number. Base 0 lets the prefix choose the base: "16" and "0x10" both
// give 16, and "010" gives 8.
bool ParseInt(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 0);
  return end != nullptr && *end == 0;
}

// Accepts 1 to 32767, the positive range of a short. On failure `out` keeps its value, which
// LoadObjects relies on when an id is optional.
bool ParseId(const std::string& text, short& out) {
  long v = 0;
  if (!ParseInt(text, v) || v <= 0 || v > 32767) return false;
  out = static_cast<short>(v);
  return true;
}

// Appends to `columns`, which must come in empty because each line's index is compared with the
// number of columns read so far.
bool LoadColumns(HINSTANCE instance, int listId, std::vector<ColumnDef>& columns, std::string& error) {
  const ResourceBlock* block = FindResourceBlock(instance, "columns", listId);
  if (block == nullptr) {
    error = "column list " + std::to_string(listId) + " not found";
    return false;
  }
  static const std::map<std::string, ColumnKind> kinds = {{"picture", ColumnKind::kPicture},
                                                          {"file", ColumnKind::kFile},
                                                          {"text", ColumnKind::kText},
                                                          {"date", ColumnKind::kDate},
                                                          {"number", ColumnKind::kNumber}};
  for (const std::string& line : block->lines) {
    std::vector<std::string> words;
    long index = 0;
    // The word count is tested before words[0] and words[1] are read, so the order of these
    // conditions matters. Indexes must run 0, 1, 2 without gaps: a list whose second line starts
    // with 2 is refused.
    if (!SplitResourceLine(line, words) || words.size() < 3 || words.size() > 4 || !ParseInt(words[0], index) ||
        index != static_cast<long>(columns.size()) || kinds.count(words[1]) == 0 ||
        (words.size() == 4 && words[3] != "readonly")) {
      error = "column list " + std::to_string(listId) + ": bad line \"" + line + "\"";
      return false;
    }
    ColumnDef c;
    c.index = static_cast<short>(index);
    c.kind = kinds.at(words[1]);
    c.title = words[2];
    // A fourth word can only be "readonly" here, as the check above refused the others.
    c.readOnly = words.size() == 4;
    columns.push_back(c);
  }
  if (columns.empty()) {
    error = "column list " + std::to_string(listId) + " has no columns";
    return false;
  }
  return true;
}

// Appends one form resource's objects to `form`, calling itself for sub-forms, so that nested
// forms end up in one flat list. `container` is 0 for the form asked for and otherwise the id of
// the sub-form object being filled. On failure `form` keeps what was read until then.
bool LoadObjects(HINSTANCE instance, int formId, FormDef& form, std::set<int>& visiting, short container,
                 std::string& error) {
  bool top = container == 0;
  const ResourceBlock* block = FindResourceBlock(instance, "form", formId);
  if (block == nullptr) {
    error = "form " + std::to_string(formId) + " not found";
    return false;
  }
  // `visiting` holds the forms on the current path, not all forms seen. Form 5 that includes 6,
  // which includes 5 again, is refused here instead of recursing without end.
  if (!visiting.insert(formId).second) {
    error = "form " + std::to_string(formId) + " contains itself";
    return false;
  }
  for (const std::string& line : block->lines) {
    std::vector<std::string> words;
    // Returns false so that a caller can set the error and leave in one statement.
    auto bad = [&](const std::string& why) {
      error = "form " + std::to_string(formId) + ": " + why + " in \"" + line + "\"";
      return false;
    };
    if (!SplitLine(line, words) || words.empty()) return bad("unreadable line");
    const std::string& kind = words[0];
    if (kind == "title" || kind == "help") {
      if (words.size() != 2) return bad("expected one text");
      // A sub-form's own title and help are checked but dropped; the outer form's stand.
      if (top) (kind == "title" ? form.title : form.help) = words[1];
      continue;
    }
    if (kind == "icon") {
      long v = 0;
      if (words.size() != 2 || !ParseInt(words[1], v)) return bad("expected an icon id");
      if (top) form.icon = static_cast<int>(v);
      continue;
    }
    if (kind == "font") {
      long v = 0;
      if (words.size() != 5 || !ParseInt(words[1], v)) return bad("expected font <id> \"<face>\" <size> <weight>");
      continue;  // fonts only change the look
    }
    auto it = Kinds().find(kind);
    if (it == Kinds().end()) return bad("unknown object kind \"" + kind + "\"");
    const KindInfo& info = it->second;
    ObjectDef def;
    def.kind = info.kind;
    def.kindName = kind;
    def.password = kind == "password";
    def.container = container;
    // For "ok" this is 51. Kinds without a fixed id start at 0, and stay there when an optional id
    // is left out.
    def.id = info.fixedId;
    def.title = info.title;
    std::size_t next = 1;
    if (info.hasId) {
      // When the word is no id, `next` stays put, so a header without an id has that same word
      // tried as its title.
      if (next < words.size() && ParseId(words[next], def.id)) {
        ++next;
      } else if (!info.idOptional) {
        return bad("expected an object id");
      }
    }
    // The title is the first quoted word after the id; attributes follow.
    if (next < words.size() && !IsAttribute(words[next])) def.title = words[next++];
    int subForm = 0;
    int columnList = 0;
    bool haveGroup = false;
    for (; next < words.size(); ++next) {
      const std::string& w = words[next];
      if (!IsAttribute(w)) return bad("unexpected word \"" + w + "\"");
      // The two words without an equals sign are handled first, since the split below needs one to
      // find the key.
      if (w == "hidden") {
        def.hidden = true;
        continue;
      }
      if (w == "disabled") {
        def.disabled = true;
        continue;
      }
      std::size_t eq = w.find('=');
      std::string key = w.substr(0, eq);
      std::string value = w.substr(eq + 1);
      long n = 0;
      // Link commands and help texts are taken as they stand, so they come before the number parse
      // that the remaining attributes must pass.
      if (key == "command" && info.kind == FormObjKind::kLink) {
        def.command = value;
      } else if (key == "help" && info.kind == FormObjKind::kHelpLink) {
        def.help = value;
      } else if (!ParseInt(value, n)) {
        return bad("attribute \"" + key + "\" needs a number");
      } else if (key == "font") {
        def.font = static_cast<int>(n);
      } else if (key == "max" && info.kind == FormObjKind::kEdit && n >= 0) {
        def.maxLength = static_cast<int>(n);
      } else if (key == "group" && info.kind == FormObjKind::kRadio) {
        def.group = static_cast<int>(n);
        // Recorded separately because group=0 is accepted and could not be told from a missing
        // group by its value. For columns= and form=, 0 counts as missing.
        haveGroup = true;
      } else if (key == "value" && info.kind == FormObjKind::kRadio) {
        def.radioValue = static_cast<std::int32_t>(n);
      } else if (key == "bitmap" && info.kind == FormObjKind::kImageButton) {
        def.bitmap = static_cast<int>(n);
      } else if (key == "columns" && info.kind == FormObjKind::kTable) {
        columnList = static_cast<int>(n);
      } else if (key == "form" && info.kind == FormObjKind::kSubForm) {
        subForm = static_cast<int>(n);
      } else {
        return bad("attribute \"" + key + "\" does not belong to a " + kind);
      }
    }
    if (info.kind == FormObjKind::kRadio && !haveGroup) return bad("a radio needs group=");
    if (info.kind == FormObjKind::kTable) {
      if (columnList == 0) return bad("a table needs columns=");
      if (!LoadColumns(instance, columnList, def.columns, error)) return false;
    }
    if (info.kind == FormObjKind::kSubForm) {
      if (subForm == 0) return bad("a sub-form needs form=");
      // The sub-form's objects stand in its place; the sub-form object keeps
      // its id so that it can be shown and hidden as one.
      if (def.id == 0) return bad("a sub-form needs an id");
      // Pushed before the recursion, so the sub-form object comes directly before the objects it
      // brings. Those carry its id as container; in a deeper nesting each object names just its
      // innermost sub-form.
      form.objects.push_back(def);
      if (!LoadObjects(instance, subForm, form, visiting, def.id, error)) return false;
      continue;
    }
    form.objects.push_back(def);
  }
  // Leaving the path lets a sibling sub-form use the same form again. The early returns skip this,
  // which does no harm because LoadFormDef then gives up the whole load and its set.
  visiting.erase(formId);
  return true;
}

}  // namespace

const char* ColumnKindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kPicture:
      return "picture";
    case ColumnKind::kFile:
      return "file";
    case ColumnKind::kText:
      return "text";
    case ColumnKind::kDate:
      return "date";
    case ColumnKind::kNumber:
      return "number";
  }
  // Reached for a value outside the enumerators, which a cast could produce.
  return "text";
}

// Discards what `form` held, loads the flat object list and then checks ids across it.
bool LoadFormDef(HINSTANCE instance, int formId, FormDef& form, std::string& error) {
  form = FormDef();
  form.id = formId;
  std::set<int> visiting;
  if (!LoadObjects(instance, formId, form, visiting, 0, error)) return false;
  // Ids can only be compared once sub-forms are merged in, as FindObject looks up by id within the
  // whole form. Fixed ids count too: an "ok" in the form and another in a sub-form clash at 51.
  // Objects with id 0 are exempt and may repeat.
  std::set<short> ids;
  for (const ObjectDef& o : form.objects) {
    if (o.id != 0 && !ids.insert(o.id).second) {
      error = "form " + std::to_string(formId) + ": object id " + std::to_string(o.id) + " appears twice";
      return false;
    }
  }
  return true;
}

}  // namespace korvex::standin::forms
