// HostFormsLib: the host's forms library as the module calls it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/callback.h"
#include "host/hosttypes.h"
#include "host/hostuilib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// What a binder's value is, so that a form object can show and edit it.
enum class FOValueKind { kText, kBool, kByte, kDate, kEnum };

// A binder joins one value of a data object to a form object.  Tables find a
// row's binders through the offsets their form declares, and read and write
// the value through these operations.
class IFOBinder {
 public:
  virtual ~IFOBinder() = default;
  // Passes the current value (a pointer to it) to `callback`; returns what the
  // callback returns.
  virtual std::int32_t PassValue(std::int32_t (*callback)(const void* value, void* context), void* context) const = 0;
  // Size of the value as the host counts it: 4 for a text, a date or an
  // enumeration, 1 for a bool or a byte.
  virtual std::int32_t ValueSize() const = 0;
  // Stores `*value`; 0x80004005 when the binder has no setter.
  virtual std::int32_t Set(const void* value, const CBFunctor0& changed) = 0;
  // Copies the current value into `*out`.
  virtual void Get(void* out) const = 0;
  // 0 when the value may be stored (always, without a validator).
  virtual std::int32_t Validate(const void* value) const = 0;
  virtual void Advise(const CBFunctor0& changed) = 0;
  virtual void Unadvise() = 0;
  virtual FOValueKind Kind() const = 0;

  // The value as a form shows it: a text as it stands, a bool or byte as "1"
  // or "0", a date as "YYYY-MM-DD" ("" for the null date), any other number
  // in decimal.
  virtual Util::TString ValueText() const { return Util::TString(); }
  // Reads `text` as ValueText writes it, validates the value and stores it as
  // Set does.  Returns E_INVALIDARG when the text is no value of the binder's
  // type, the validator's answer when it refuses, otherwise Set's result.
  virtual std::int32_t SetFromText(const char* /*text*/, const CBFunctor0& /*changed*/) { return E_NOTIMPL; }
  // False when the binder has no setter, so its object only shows the value.
  virtual bool CanSet() const { return false; }
};

template <class T>
class FOBinder : public IFOBinder {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<std::int32_t(const T&, const CBFunctor0&)>;
  using Validator = std::function<std::int32_t(const T&)>;
  using AdviseFn = std::function<void(const CBFunctor0&)>;
  using UnadviseFn = std::function<void()>;

  FOBinder(Getter get, Setter set, Validator validate = {}, AdviseFn advise = {}, UnadviseFn unadvise = {})
      : m_get(std::move(get)),
        m_set(std::move(set)),
        m_validate(std::move(validate)),
        m_advise(std::move(advise)),
        m_unadvise(std::move(unadvise)) {
    KX_VERIFY(bool(m_get));
    KX_VERIFY(bool(m_advise) == bool(m_unadvise));
  }

  std::int32_t PassValue(std::int32_t (*callback)(const void* value, void* context), void* context) const override {
    if (!callback || !m_get) return E_FAIL;
    T value = m_get();
    return callback(&value, context);
  }
  std::int32_t ValueSize() const override { return (std::is_same_v<T, bool> || sizeof(T) == 1) ? 1 : 4; }
  std::int32_t Set(const void* value, const CBFunctor0& changed) override {
    if (!m_set || value == nullptr) return E_FAIL;
    return m_set(*static_cast<const T*>(value), changed);
  }
  void Get(void* out) const override {
    if (out != nullptr && m_get) *static_cast<T*>(out) = m_get();
  }
  std::int32_t Validate(const void* value) const override {
    if (!m_validate || value == nullptr) return 0;
    return m_validate(*static_cast<const T*>(value));
  }
  void Advise(const CBFunctor0& changed) override {
    if (m_advise) m_advise(changed);
  }
  void Unadvise() override {
    if (m_unadvise) m_unadvise();
  }
  FOValueKind Kind() const override {
    if constexpr (std::is_same_v<T, bool>)
      return FOValueKind::kBool;
    else if constexpr (std::is_same_v<T, Util::TString>)
      return FOValueKind::kText;
    else if constexpr (std::is_same_v<T, DateType32>)
      return FOValueKind::kDate;
    else if constexpr (sizeof(T) == 1)
      return FOValueKind::kByte;
    else
      return FOValueKind::kEnum;
  }

  Util::TString ValueText() const override {
    Util::TString text;
    if (!m_get) return text;
    T value = m_get();
    if constexpr (std::is_same_v<T, Util::TString>) {
      text = value;
    } else if constexpr (std::is_same_v<T, bool>) {
      text = value ? "1" : "0";
    } else if constexpr (std::is_same_v<T, DateType32>) {
      if (!value.IsZero()) {
        int y = 0, m = 0, d = 0;
        value.GetYMD(y, m, d);
        text.Format("%04d-%02d-%02d", y, m, d);
      }
    } else if constexpr (std::is_enum_v<T>) {
      text.Format("%lld", static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
      text.Format("%lld", static_cast<long long>(value));
    }
    return text;
  }
  std::int32_t SetFromText(const char* text, const CBFunctor0& changed) override {
    if (!m_set) return E_FAIL;
    if (text == nullptr) text = "";
    T value{};
    if constexpr (std::is_same_v<T, Util::TString>) {
      value = text;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (std::strcmp(text, "1") != 0 && std::strcmp(text, "0") != 0) return E_INVALIDARG;
      value = text[0] == '1';
    } else if constexpr (std::is_same_v<T, DateType32>) {
      if (*text != 0) {
        int y = 0, m = 0, d = 0;
        char rest = 0;
        if (std::sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3) return E_INVALIDARG;
        value = DateType32::FromYMD(y, m, d);
        if (value.IsZero()) return E_INVALIDARG;
      }
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      char* end = nullptr;
      errno = 0;
      long long n = std::strtoll(text, &end, 10);
      if (*text == 0 || end == nullptr || *end != 0 || errno != 0) return E_INVALIDARG;
      using Number = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
      using N = typename Number::type;
      if (n < static_cast<long long>(std::numeric_limits<N>::min()) ||
          n > static_cast<long long>(std::numeric_limits<N>::max())) {
        return E_INVALIDARG;
      }
      value = static_cast<T>(n);
    } else {
      return E_NOTIMPL;
    }
    std::int32_t refused = Validate(&value);
    if (refused != 0) return refused;
    return m_set(value, changed);
  }
  bool CanSet() const override { return static_cast<bool>(m_set); }

  // The value, for callers that know the binder's type.
  T Value() const { return m_get ? m_get() : T(); }

 private:
  Getter m_get;
  Setter m_set;
  Validator m_validate;
  AdviseFn m_advise;
  UnadviseFn m_unadvise;
};

// ---- Messages ----------------------------------------------------------
// Each returns when the user has dismissed the message; the number variants
// show the text of that entry of the host's message table 2003.  `flag` is
// the caller's emphasis flag (the host decides how to show it).

void KXWarnMsgO3(int reserved, const Util::SourceContext& where, const char* text, bool flag);
void KXWarnMsgO3(int reserved, const Util::SourceContext& where, short hostMessage, bool flag);
void KXWarnMsgO(int reserved, const Util::SourceContext& where, const char* text, bool flag);
void KXWarnMsgO(const Util::SourceContext& where, const char* text, bool flag);
void KXWarnMsgO(int reserved, const Util::SourceContext& where, short hostMessage, bool flag);
void KXInfoMsgO(int reserved, const Util::SourceContext& where, const char* text, bool flag);
void KXInfoMsgO(int reserved, const Util::SourceContext& where, short hostMessage, bool flag);
// The host's message that an operation needs the company file open for one
// user: host message `hostMessage` (71) as a warning.
void MU_SUOnlyMessage(short hostMessage);
// Shows action message `templateId` of `instance`'s resources with `texts`
// filled in; returns the id of the answer the user chose.
int KXActionMessageO(int reserved, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                     const std::vector<Util::TString>* texts, bool flag);

// The texts of an action message whose template takes three texts (%1 to
// %3), each a zero-terminated text cut to its member's size, and the
// message's flag byte.
struct ActMsgText {
  char text1[512];
  char text2[1024];
  char text3[512];
  unsigned char flag;
};
// The same with the three texts of `texts`; a null `texts` fills in none.
int KXActionMessageO(int reserved, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                     const ActMsgText* texts, bool flag);
// Without texts.
inline int KXActionMessageO(int reserved, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                            std::nullptr_t, bool flag) {
  return KXActionMessageO(reserved, where, instance, templateId, static_cast<const ActMsgText*>(nullptr), flag);
}

// Messages whose texts are HTML entries of a library's string tables.
class MessageContextContainer {
 public:
  // Asks a yes/no question made of entries `firstId` (its heading) and
  // `secondId` (the question) of string table `table` of `instance`.
  // Returns 1 when the user answers yes, 0 for no (also when the message
  // cannot be shown).  The UI driver sees it as an action message whose
  // template is `secondId` and whose texts are the two entries; an answer
  // other than 0 is yes.
  static int YesNoMsgOHTML(const Util::SourceContext& where, HINSTANCE instance, short table, short firstId,
                           short secondId, bool flag);
  // Shows an information message made of entries `firstId` (its heading)
  // and `secondId` (its text) of string table `table` of `instance`.  The UI
  // driver sees it as an information message whose template is `secondId`
  // and whose texts are the two entries.
  static void InfoMsgOHTML(const Util::SourceContext& where, HINSTANCE instance, short table, short firstId,
                           short secondId, bool flag);
};

// ---- Forms -------------------------------------------------------------
// The forms library runs the module's classic windows.  A form is a resource
// of a library (its objects in order); the library supplies a form procedure
// that answers the form's events, and binders that join the form's objects to
// its data.  The library builds the form, sends the events below with these
// numbers, and lets the user (the installed UI driver) click, type, tick,
// choose rows and drop files.
//
// Form resources.  A form is the block "form <id>" of a library's resources
// (host/resourceloader.h gives the block format); a table's columns are the
// block "columns <id>".  Each line of a form block is a form setting or one
// object, in the order the form shows them:
//
//   title "<text>"                     the window title
//   icon <id>                          the window icon
//   help "<help id>"                   the F1 key's help id
//   font <id> "<face>" <size> <weight> a font that objects name with font=<id>
//   text <id> "<text>"                 static text (kind 1)
//   edit <id> "<text>" [max=<n>]       an edit (kind 2), at most n characters
//   password <id> "" [max=<n>]         an edit (kind 2) whose value is never
//                                      shown, logged or kept in a snapshot
//   button <id> "<title>"              a push button (kind 3)
//   ok ["<title>"]                     button 51, "OK" unless titled
//   cancel ["<title>"]                 button 52, "Cancel" unless titled
//   close ["<title>"]                  button 60, "Close" unless titled
//   radio <id> "<title>" group=<g> value=<n>
//                                      one choice of a radio group (kind 4);
//                                      a binder on the group's first radio
//                                      holds the chosen value
//   imagebutton <id> "<title>" bitmap=<id>   a button with a picture (kind 5)
//   checkbox <id> "<title>"            a check box (kind 6)
//   html <id> "<text>"                 text with markup (kind 7)
//   link <id> "<title>" command="<host command>"
//                                      a link (kind 8) whose command the host
//                                      runs when it is clicked
//   table <id> columns=<column list id>     a table (kind 9)
//   meter <id>                         a meter, position 0 to 100 (kind 10)
//   subform <id> form=<form id>        the objects of another form of the
//                                      same library, in place (kind 11)
//   header [<id>]                      the form's coloured header (kind 12)
//   spacer <id>                        empty room (kind 13)
//   helplink "<title>" help="<help id>"    a help link (kind 14)
//
// Every object may also carry font=<id>, hidden and disabled.  Object ids are
// unique within a form; objects without one (header, help link) have id 0.
// A geometry is not needed: the window is as tall as its objects, one line
// each.  A column list holds one line per column, in column order:
//
//   <column> <kind> "<title>" [readonly]
//
// with the kinds picture (a two-state picture of a bool), file (a document
// link: the link's file name), text, date and number.  An object line that
// cannot be read, an unknown kind, a repeated id or a missing column list
// keeps the form from opening (logged).

struct FormWinTag;     // a form window
struct FormMgrTag;     // a form window's object manager
struct FormObjTag;     // one object of a form
struct KaleoTableTag;  // the table behind a table object
struct KaleoListTag;   // the row list of a table
class KXCommandMap;    // the host's command map of the current context

typedef struct HDROP__* HDROP;

// Pointers in event arguments.  The host's event arguments and answers are
// 32-bit `long`s, which cannot hold an address here; where an event carries
// an object (a row's data object, a drop, a menu, a request block), it
// carries a token for it instead: a non-zero 32-bit number naming the object
// and its type until the event that carries it has been answered (a token
// made for an answer lives until the library has read it).  Null makes 0.
// A token's type is that of the pointer (typeid(T*)), so that objects of
// types the caller cannot see whole pass too.
std::int32_t FormArgMint(const void* object, const std::type_info& type);
void* FormArgResolve(std::int32_t token, const std::type_info& type);

// The token for `object` (0 for null).
template <class T>
std::int32_t FormArgFromPointer(T* object) {
  return FormArgMint(object, typeid(T*));
}
// The object a token names; null when the token is 0, unknown, expired, or
// names an object of another type than T.
template <class T>
T* FormArgToPointer(std::int32_t token) {
  return static_cast<T*>(FormArgResolve(token, typeid(T*)));
}

// The events of a form procedure.  a and b are 0 unless said otherwise.
enum FormEventType : std::int16_t {
  kFormEvtCreate = 0,            // a: the create value; a non-zero answer refuses the form
  kFormEvtObjClick = 13,         // an object was clicked; a: a check box's or radio's new value
                                 // (1 or 0); answer a FormClickReturnType
  kFormEvtDestroy = 29,          // the form window is going; the last event it gets
  kFormEvtGetData = 33,          // after create; a non-zero answer: the form does not open
  kFormEvtMenuUpdate = 45,       // a context menu is about to show; a: its HMENU
  kFormEvtReleaseMenu = 103,     // a: the MenuInfo that the right click answered, to delete
  kFormEvtOpened = 113,          // the form is up and its first object has the focus
  kFormEvtColumnClick = 117,     // a table's column header was clicked; a: the column
  kFormEvtCommandContext = 132,  // a: the KXCommandMap to which the form adds its commands
  kFormEvtRightClick = 182,      // a, b: the point (column, row) in the object; answer a MenuInfo or 0
  kFormEvtFilesDropped = 183,    // files were dropped on the object (0: the form); a: the HDROP
};

// The answer to an object click.
enum FormClickReturnType : std::int32_t {
  kFormClickDefault = 0,    // the library's own handling: OK, Cancel and Close close the form
                            // with their id, a link runs its command, anything else nothing
  kFormClickKeepOpen = -1,  // handled; the form stays open
  kFormClickClose = -3,     // the form closes with the clicked object's id
};
// An answer that also names the closing id to store in place of the clicked
// object's: the result in the low 16 bits, the id in the high 16 bits.  A
// plain result (any value that fits in a short) names none.
inline std::int32_t FormClickAnswer(FormClickReturnType result, short closingId) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(closingId)) << 16) |
                                   static_cast<std::uint16_t>(result));
}

typedef std::int32_t (*FormProcPtr)(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                                    std::int32_t a, std::int32_t b);

// The events of a table callback.
enum TableEventType : std::int16_t {
  kTableEvtRowCount = 10,          // answer the number of rows
  kTableEvtAllocBinders = 13,      // a: the row index, b: the row's data object; bind it to that row
  kTableEvtSelectionChanged = 27,  // a: the selected row, -1 for none
  kTableEvtRowChanged = 33,        // a: the row whose cell the user changed
  kTableEvtCreated = 46,           // a: the table value of the initialiser; a non-zero answer
                                   // keeps the form from opening
  kTableEvtNewRow = 98,            // answer a new data object for a row (FormArgFromPointer)
  kTableEvtDeleteRowData = 100,    // a: a row data object that event 98 made, to delete
  kTableEvtOptions = 134,          // at creation: answer the table's option bits
  kTableEvtCellColour = 149,       // b: a TableCellColour; answer 1 when its colour is set
  kTableEvtHeaderHeight = 151,     // at creation; a: a short to store the header height in
};

// Option bits answered to kTableEvtOptions.
enum : std::int32_t {
  kTableOptionRowSelect = 0x2000,  // the selection is whole rows
  kTableOptionNoNewRow = 0x8000,   // the user cannot add rows below the last one
};

// The request of kTableEvtCellColour.
struct TableCellColour {
  short column = 0;
  std::int32_t row = 0;
  std::int32_t colour = 0;  // the callback stores the cell's colour here
};

typedef std::int32_t (*TableProcPtr)(KaleoTableTag* table, TableEventType event, std::int32_t a, std::int32_t b);

// The kinds of form object, as the resource format numbers them.
enum class FormObjKind : std::int16_t {
  kText = 1,
  kEdit = 2,
  kButton = 3,
  kRadio = 4,
  kImageButton = 5,
  kCheckBox = 6,
  kHtml = 7,
  kLink = 8,
  kTable = 9,
  kMeter = 10,
  kSubForm = 11,
  kHeader = 12,
  kSpacer = 13,
  kHelpLink = 14,
  kBridge = 15,  // a bridge library's window in a container form (WPFContainerFormShared)
};

// One object initialiser of FormWinCreate.  Each applies to the next object
// of its kind (in resource order) that no initialiser has set up yet; one
// that finds no such object, or whose binder does not fit the object, keeps
// the form from opening.  Binders and bools are not owned: they must outlive
// the form.
struct FormObjInit {
  FormObjKind kind = FormObjKind::kEdit;
  bool anyBindable = false;  // the next edit, check box or radio group, whichever comes first
  IFOBinder* binder = nullptr;
  bool* flag = nullptr;
  TableProcPtr tableProc = nullptr;
  std::int32_t tableValue = 0;
  std::int32_t colour = 0;
};
// Binds the next edit, check box or radio group.
FormObjInit FOInitBinder(IFOBinder* binder);
// Binds the next object of `kind` (an edit, check box or radio).
FormObjInit FOInitBinder(FormObjKind kind, IFOBinder* binder);
// Binds the next check box to `*value`.
FormObjInit FOInitCheckBox(bool* value);
// Gives the next table its callback and table value.
FormObjInit FOInitTable(std::int32_t tableValue, TableProcPtr callback);
// Gives the next header its colour.
FormObjInit FOInitHeader(std::int32_t colour);

// The create value: a number or an object, handed to kFormEvtCreate as `a`
// (an object as its token, FormArgToPointer<T>).
class FormCreateValue {
 public:
  FormCreateValue() = default;
  FormCreateValue(std::nullptr_t) {}
  FormCreateValue(std::int32_t value) : m_value(value) {}
  template <class T>
  FormCreateValue(T* object) : m_object(object), m_type(&typeid(T*)) {}

  std::int32_t value() const { return m_value; }
  const void* object() const { return m_object; }
  const std::type_info* type() const { return m_type; }

 private:
  std::int32_t m_value = 0;
  const void* m_object = nullptr;
  const std::type_info* m_type = nullptr;
};

// Builds form `formId` of `instance`'s resources, with `data` as its
// reference value, and opens it: the tables get kTableEvtCreated, the form
// kFormEvtCreate and kFormEvtGetData, then it shows and gets kFormEvtOpened.
// A form that was created gets kFormEvtDestroy whenever it ends, also when
// it is refused or does not open.
// Modal: returns when the form has closed (null), having stored the id of the
// object that closed it in `*closingId` (unchanged when the window was
// closed otherwise, or when the form did not open).  Modeless: returns the
// open form at once, or null when it did not open.  The installed UI driver
// runs a modal form; without one it closes at once, as by its close box.
// The reserved arguments are 0; `owner` is null.
FormWinTag* FormWinCreate(HINSTANCE instance, short formId, FormProcPtr procedure, void* data, std::int32_t reserved1,
                          FormWinTag* owner, std::int32_t reserved2, std::int32_t reserved3,
                          FormCreateValue createValue, bool modal, short* closingId,
                          std::initializer_list<FormObjInit> initialisers = {}, std::int32_t end = 0);

// The form's reference value (the `data` of FormWinCreate), or null.
void* FormWinGetRefCon(FormWinTag* form);
// The same, as a form procedure asks for it with its event's arguments.
void* FormProcGetDataHandle(FormWinTag* form, FormEventType event, std::int32_t a, std::int32_t b);
FormMgrTag* FormWinGetMgrHandle(FormWinTag* form);
HWND FormWinGetWindow(FormWinTag* form);
HWND FormMgrGetWindow(FormMgrTag* manager);
// The form whose table `table` is, or null.
FormWinTag* FormWinGetHandleFromTable(KaleoTableTag* table);
FormObjTag* FormWinGetObjHandle(FormWinTag* form, short objectId);
FormObjTag* FormMgrGetObjHandle(FormMgrTag* manager, short objectId);
void FormWinSetTitle(FormWinTag* form, const char* title);
void FormWinSetIcon(FormWinTag* form, HINSTANCE instance, short iconId);
// Closes the form as its window's close box does (`how` and `reserved` are
// the host's and not looked at): the closing id is left as it is.
void FormWinClose(FormWinTag* form, std::int32_t how, std::int32_t reserved);
// Puts the focus on an object (`how`, 2 to select an edit's text, is not
// looked at).  0, or E_FAIL when the object is missing, hidden, disabled or
// takes no focus.
std::int32_t FormWinSelectObj(FormWinTag* form, short objectId, std::int32_t how);

// Object state.  Each returns 0, or E_FAIL (logged) when the form has no
// object of that id.
std::int32_t FormMgrEnableObj(FormMgrTag* manager, short objectId);
std::int32_t FormMgrDisableObj(FormMgrTag* manager, short objectId);
std::int32_t FormMgrShowObj(FormMgrTag* manager, short objectId);
std::int32_t FormMgrHideObj(FormMgrTag* manager, short objectId);
std::int32_t FormMgrSetObjTitle(FormMgrTag* manager, short objectId, const char* title);
// Gives a link object the host command it runs when clicked.
std::int32_t FormMgrSetObjCommand(FormMgrTag* manager, short objectId, const char* command);
// Sizes the window; a height of 0 fits it to the objects that are shown.
std::int32_t FormMgrSetWindowSize(FormMgrTag* manager, std::int32_t height);
// Reads the binders again and rebuilds the tables' rows (all tables, or the
// one object).
std::int32_t FormMgrRefresh(FormMgrTag* manager, bool all);
std::int32_t FormMgrRefreshObj(FormMgrTag* manager, short objectId);

// Requests to an object's own procedure.
enum : short {
  kFOMsgGetText = 15,      // copies the object's text (an edit's value, else its title) into
                           // `text` of `value` bytes; answers its length
  kFOMsgSetText = 16,      // sets the object's text from `text`
  kFOMsgSetMeterPos = 18,  // a meter's position, `value` from 0 to 100
};
// Answers -1 for an unknown request or an object that does not take it.
std::int32_t FOCallObjProc(FormObjTag* object, short message, std::int32_t value, char* text);
// Gives a two-state picture (a table's picture column, or an image button)
// its bitmaps: `clearBitmap` for a clear value, `setBitmap` for a set one.
std::int32_t FOClrSetGraphics(FormObjTag* object, HINSTANCE instance, short clearBitmap, std::int32_t reserved1,
                              short setBitmap, std::int32_t reserved2, std::int32_t reserved3);

// Tables.  Rows are the table's own data objects (event 98), bound to the
// form's data by event 13; a column finds its value in a row's data object
// through the row layout given to TableSetOffsets.

// Where each column of a table reaches its value in a row's data object of
// type Row: a binder (picture, text, date and number columns) or a document
// link (file columns).  The accessors run whenever the table reads a cell and
// may answer null (an empty cell).
template <class Row>
class TableRowLayout {
 public:
  TableRowLayout& Binder(short column, std::function<IFOBinder*(Row&)> get) {
    m_columns.push_back({column, std::move(get), {}});
    return *this;
  }
  TableRowLayout& Link(short column, std::function<const LinkMsgTag*(Row&)> get) {
    m_columns.push_back({column, {}, std::move(get)});
    return *this;
  }

  struct Column {
    short column;
    std::function<IFOBinder*(Row&)> binder;
    std::function<const LinkMsgTag*(Row&)> link;
  };
  const std::vector<Column>& columns() const { return m_columns; }

 private:
  std::vector<Column> m_columns;
};

// A row layout with its row type erased, as the table keeps it.
struct TableLayoutColumn {
  short column = 0;
  std::function<IFOBinder*(void*)> binder;
  std::function<const LinkMsgTag*(void*)> link;
};
std::int32_t TableSetOffsets(KaleoTableTag* table, std::int32_t tableValue, const std::type_info& rowType,
                             std::vector<TableLayoutColumn> columns);

// Declares the table's row layout.  0 when the table takes it; E_INVALIDARG
// (logged) when the table value is not the table's, a column of the column
// list has no source, a source names no column, or a source does not fit
// its column (a file column needs a link, the others a binder).
template <class Row>
std::int32_t TableSetOffsets(KaleoTableTag* table, std::int32_t tableValue, const TableRowLayout<Row>& layout) {
  std::vector<TableLayoutColumn> erased;
  for (const auto& c : layout.columns()) {
    TableLayoutColumn e;
    e.column = c.column;
    if (c.binder) e.binder = [get = c.binder](void* row) { return get(*static_cast<Row*>(row)); };
    if (c.link) e.link = [get = c.link](void* row) { return get(*static_cast<Row*>(row)); };
    erased.push_back(std::move(e));
  }
  return TableSetOffsets(table, tableValue, typeid(Row*), std::move(erased));
}

// Ends the editing of the current row: true when its cells hold valid
// values (edits are stored as they are typed, so always true here).
bool TableValidateRow(KaleoTableTag* table, bool showError, bool keepFocus);
void TableCloseRow(KaleoTableTag* table, bool save);
// Selects `row` (-1: none) and, unless `silent`, tells the callback
// (kTableEvtSelectionChanged) when the selection changed; a `field` other
// than -1 becomes the current column.  `extend` is not looked at.
void TableSelectRow(KaleoTableTag* table, std::int32_t row, bool extend, short field, bool silent);
// The selected row, or -1.
std::int32_t TableGetLastActiveRow(KaleoTableTag* table);
// The current column, or -1 when the table has none.
short TableGetCurrentFieldId(KaleoTableTag* table);
void TableSetFieldFormat(KaleoTableTag* table, short column, std::int32_t format, std::int32_t reserved);
// Makes the columns of `columns` (ended by 0 after the first entry, or by
// the end of the list) read-only, or editable again as the column list has
// them.
void TableDisableColumns(KaleoTableTag* table, std::initializer_list<short> columns, bool redraw);
void TableEnableColumns(KaleoTableTag* table, std::initializer_list<short> columns, bool redraw);
// The object of one column (for its pictures), or null.
FormObjTag* TableGetColumnObj(KaleoTableTag* table, short column);
KaleoListTag* TableGetList(KaleoTableTag* table);
// Scrolls the list so that its selected row shows.
void ListMakeSelectionVisible(KaleoListTag* list, std::int32_t how);
// The row under a point given in the list's cells (x the column, y the
// row, as kFormEvtRightClick passes them), or -1 below the last row or
// outside the columns.
std::int32_t ListPointToItem(KaleoListTag* list, std::int32_t x, std::int32_t y);

// A context menu that a form's right click answers: menu `menuId` of
// `instance`'s resources.
class MenuInfo {
 public:
  MenuInfo(short menuId, HINSTANCE instance, std::int32_t position, std::int32_t flags)
      : m_menuId(menuId), m_instance(instance), m_position(position), m_flags(flags) {}
  virtual ~MenuInfo() = default;
  short GetMenuId() const { return m_menuId; }
  HINSTANCE GetInstance() const { return m_instance; }
  std::int32_t GetPosition() const { return m_position; }
  std::int32_t GetFlags() const { return m_flags; }

 private:
  short m_menuId;
  HINSTANCE m_instance;
  std::int32_t m_position;
  std::int32_t m_flags;
};

// A host command that acts on the form in front: a form adds such commands
// to its command context (kFormEvtCommandContext), so that they are known
// while it is the current window.  Its name is "kxw:" + `name`.
class FormCommand : public KXCommand {
 public:
  FormCommand(HINSTANCE instance, const char* name);
  ~FormCommand() override;

  HINSTANCE GetInstance() const { return m_instance; }
  // Runs DoFormCommand on the form in front and answers its result; E_FAIL
  // (logged) when no form is open.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  // A form's commands run from it while it is modal.
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;

 protected:
  // The command's action on `form`; its answer is the command's result.
  virtual std::int32_t DoFormCommand(FormWinTag* form, const CArguments& args) = 0;

 private:
  HINSTANCE m_instance;
};

// Shell drops.  A form's window takes files dropped from the shell only
// after DragAcceptFiles(window, TRUE); the drop reaches the form procedure as
// kFormEvtFilesDropped with its HDROP.
void DragAcceptFiles(HWND window, BOOL accept);
// With `index` 0xFFFFFFFF the number of files; otherwise copies file `index`
// into `buffer` of `size` bytes (cut to fit) and answers its length, or with
// a null buffer the length it needs; 0 for a bad index.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);

// ---- Container forms of bridge windows --------------------------------
// The host keeps some of its windows in a bridge library (FeaturesBridgeLib)
// and shows each inside a container form: a form window whose object 10 is
// the bridge library's window, started by its entry name.  A container is
// modal (Create returns once the window has closed) or modeless
// (LoadAndDisplay returns once it shows).  The forms library sends the
// container's window events to its virtual operations, on the UI thread.

class WPFContainerFormShared {
 public:
  // A container without a window yet; Create makes one.
  WPFContainerFormShared();
  // Makes the container's form window, not shown yet: form `formId` with
  // the title `title` (what the window shows while its bridge window
  // loads), for entry `entry` of the bridge library `bridgeLibrary`, `width`
  // by `height`; `flag` is the host's.
  WPFContainerFormShared(const char* bridgeLibrary, const char* entry, std::int32_t formId, const char* title,
                         std::int32_t width, std::int32_t height, std::int32_t flag);
  // Closes the window when it is still open.
  virtual ~WPFContainerFormShared();
  WPFContainerFormShared(const WPFContainerFormShared&) = delete;
  WPFContainerFormShared& operator=(const WPFContainerFormShared&) = delete;

  // Modal: makes the window with these values (unless the constructor made
  // one), starts its bridge window and returns once the window has closed.
  void Create(const char* bridgeLibrary, const char* entry, std::int32_t formId, const char* title, std::int32_t width,
              std::int32_t height, std::int32_t flag);
  // Modeless: starts the bridge window in the window the constructor made
  // and shows it.  From this call on the window owns the container: it is
  // deleted when its window has closed, also when the window does not open.
  void LoadAndDisplay();
  // The container's form window: null before it has one and once the window
  // has closed.
  FormWinTag* GetFormWinHandle() const;

  // The window is being created with `value`: the base starts the bridge
  // window in object 10 and answers 0; a non-zero answer refuses the window.
  virtual std::int32_t OnCreate(FormWinTag* form, std::int32_t value);
  // The host saves its desktop with `window` open; the base keeps nothing.
  virtual void OnSaveDesktop(HWND window);
  // The icon-bar command that opens the window again, which the host
  // deletes; the base has none (null).
  virtual BatchCommand* OnCreateBatchCommand();
  // The window has become the active window (true) or stopped being it.
  virtual void OnWinActivate(bool activated);
  // The user acts in the window; answers whether it shows the active
  // cursor (the base: true).
  virtual bool OnGetIsActiveCursor();

 private:
  struct State;
  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);
  // Makes the window for these values (those of the constructor).
  void MakeWindow(const char* bridgeLibrary, const char* entry, std::int32_t formId, const char* title,
                  std::int32_t width, std::int32_t height, std::int32_t flag);
  void WindowDestroyed();

  State* m_state;
};

// Asks the bridge window in `object` (a container's object 10) to refresh
// itself through entry `entry` of `bridgeLibrary`.  0, or E_FAIL (logged)
// when the object holds no bridge window.
std::int32_t FORefreshWPF(FormObjTag* object, const char* bridgeLibrary, const char* entry);
