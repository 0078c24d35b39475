// HostUiLib: the host's user-interface services as the module calls them:
// the main frame, the constrictors that enable the host's menus, the host's
// commands and their command map, one-time messages and the icon bar.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

class CMainFrame;

typedef void (*MainFrameCreatedCallback)(CMainFrame*);

// Asks the host to call `callback` with its main frame once the frame exists
// (at once when it already does).
void TellMeWhenTheMainFrameIsCreated(MainFrameCreatedCallback callback);

// The host's main frame window, which carries the host's window timers.
HWND GetKXFrameWind();

// True while the host shows a modal window.
bool InModalState();

// ---- Constrictors --------------------------------------------------------
// A constrictor is a named true/false state that the host's menus and
// commands depend on: a section constricted by it is offered only while the
// state is true.  The library that registers a constrictor gets an owner id,
// and only that id may set its state.

typedef std::int32_t AWellKnownID;
typedef std::int32_t AConstrictorDomain;

class KXConstrictorManager {
 public:
  // Registers the constrictor `name` with the texts that describe its two
  // states, and stores its owner id in `*ownerId`.  A name registered before
  // keeps its state and owner id (stored again) and takes the new texts; a
  // new one starts false.  Returns false (logged) for an empty name or a
  // null `ownerId`.
  bool RegisterConstrictor(const char* name, const char* trueText, const char* falseText, std::int32_t* ownerId);
  // Sets the state of `name`.  Returns false (logged), changing nothing, for
  // a name that is not registered or an owner id that is not its owner's.
  bool SetConstrictorState(const char* name, std::int32_t ownerId, bool state);
  // Stores the state of `name` in `*state`; false for a name that is not
  // registered.
  bool GetConstrictorState(const char* name, bool* state) const;
};

// The host's constrictor manager; never null.
KXConstrictorManager* GetKXConstrictorManager();

// A section of the host's user interface (a menu or a group of its items).
class ASection;

// The section that the host knows by the well-known id, or null.
ASection* FindSectionByWellKnownID(AWellKnownID id);
// Makes `section` depend on the constrictor `name` in `domain` (the host's
// constrictor domains; the module uses 1).  Binding a section to a name
// twice keeps one binding.  False (logged) for a null section or an empty
// name; the constrictor need not be registered yet.
bool SetConstrictor(ASection* section, const char* name, AConstrictorDomain domain);

// ---- Commands ------------------------------------------------------------
// The host runs actions by command name ("kxw:" and a short name) from its
// menus, from links in messages and web pages, from its icon bar and on
// other modules' request.  A command is an object in a command map: the
// host's own map, KXCommands, or the map of the current window's context.

// The arguments of one command run: keys with texts, in the order added.
class CArguments {
 public:
  CArguments() = default;

  // Adds `key` with `value`; a key that is there already takes the new value
  // in its old place.
  void Add(const char* key, const char* value);

  // Each reads the argument `key` into `value` and answers whether it could:
  // false when the key is missing or, for a number, when its text is not a
  // whole decimal number that fits.  `value` is untouched then.
  bool GetString(const char* key, Util::TString& value) const;
  // A short takes -32768 to 65535; values above 32767 are the same 16 bits.
  bool GetShort(const char* key, short& value) const;
  bool GetLong(const char* key, std::int32_t& value) const;

  std::size_t Count() const { return m_items.size(); }
  const std::pair<std::string, std::string>& At(std::size_t i) const { return m_items[i]; }

 private:
  const std::string* Find(const char* key) const;
  std::vector<std::pair<std::string, std::string>> m_items;
};

class KXCommandMap;

// The host's command base.  The name is the one the command runs by.
class KXCommand {
 public:
  KXCommand(const char* name, const char* visibleName, const char* tooltip);
  virtual ~KXCommand();
  KXCommand(const KXCommand&) = delete;
  KXCommand& operator=(const KXCommand&) = delete;

  const Util::TString& Name() const { return m_name; }

  virtual Util::TString VisibleName() const;
  virtual void SetVisibleName(const char* text);
  virtual Util::TString Tooltip() const;
  virtual void SetTooltip(const char* text);
  virtual Util::TString HelpDescription() const;
  virtual void SetHelpDescription(const char* text);
  // Bitmap resource ids of the host; 0 when the command has none.
  virtual std::int32_t SmallBitmap() const;
  virtual std::int32_t LargeBitmap() const;
  // Runs the command; `map` is the map it was found in.  Returns a result
  // code.
  virtual std::int32_t Execute(const CArguments& args, const KXCommandMap* map) = 0;
  // Runs the command for a request from outside the host; by default
  // 0x80004001 (not supported).
  virtual std::int32_t ExecuteRestAPI(const CArguments& args, const KXCommandMap* map);
  // A constricted command is not run; by default none is.
  virtual bool IsConstricted(const KXCommandMap* map) const;
  // Whether the command may run while the host shows a modal window; by
  // default it may not.
  virtual bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map);
  virtual bool RequiresInternetConnection() const;
  // Whether this command replaces `other` of the same name; by default not.
  virtual bool DoesThisCommandSupercede(const KXCommand* other) const;

 private:
  Util::TString m_name;
  Util::TString m_visibleName;
  Util::TString m_tooltip;
  Util::TString m_helpDescription;
};

// Commands by name.  A map owns its commands and deletes them with itself.
class KXCommandMap {
 public:
  constexpr KXCommandMap() = default;
  ~KXCommandMap();
  KXCommandMap(const KXCommandMap&) = delete;
  KXCommandMap& operator=(const KXCommandMap&) = delete;

  // Adds `command` under its name.  The map owns the command from this call
  // on, added or not: a refused command is deleted at once.  Refused (false,
  // logged): null, an empty name, a name the map holds already (unless the
  // new command supersedes the old one, which is then deleted), or a name the
  // host refuses.
  bool Add(KXCommand* command);
  // The command of that name (names are compared as given), or null.
  KXCommand* Find(const char* name) const;
  // The names, in the order added.
  std::vector<std::string> Names() const;

 private:
  struct Impl;
  Impl* m_impl = nullptr;
};

// The host's own command map.
extern KXCommandMap KXCommands;

// A command name with its arguments.  The name may carry arguments itself as
// a link does: "kxw:browser?url=...&external=y", each value URI-encoded.
class CCommandAndArgs {
 public:
  explicit CCommandAndArgs(const char* command);
  CCommandAndArgs(const char* command, const CArguments& args);

  const Util::TString& Command() const { return m_command; }
  const CArguments& Arguments() const { return m_args; }

 private:
  Util::TString m_command;
  CArguments m_args;
};

// Runs the command through the host's command map.  Returns its result;
// 0x80004005 (logged) when no command has that name, or when the host may
// not run it now (constricted, or a modal window is shown and the command
// may not run from it).  An exception from the command is logged and
// answered with 0x80004005.
std::int32_t ExecuteCommand(const CCommandAndArgs& command);
// The same, looking first in the command map of the current window's
// context (the commands that window adds), then in the host's.
std::int32_t ExecuteCommandInCurrentContext(const CCommandAndArgs& command);

// ---- Menus -----------------------------------------------------------------

typedef struct HMENU__* HMENU;

// Enables the item `itemId` of the menu about to show (as a form's menu
// update passes it); nothing for a menu that does not hold the item.
void GlueEnableMenuItem(HMENU menu, short itemId);

// ---- One-time messages ---------------------------------------------------
// Messages the host asks each of its users only once.  The host remembers,
// per host user, which were asked and the answer given.

// True when message `messageId` has been asked of the current host user;
// then stores the answer in `*answer` when `answer` is not null.
bool OneTimeMessageAsked(std::int32_t messageId, std::int32_t* answer);
// Marks message `messageId` asked of the current host user, with `answer`.
void SetOneTimeMessageAsked(std::int32_t messageId, std::int32_t answer = 0);

// ---- The icon bar --------------------------------------------------------
// The host's icon bar shows one button per batch command type.  A handler
// makes the button's command when the host builds the bar; the command names
// the host command that the button runs.

typedef std::int32_t KXFeatureAreaType;
typedef std::int32_t KXBatchCommandIconType;

// One command of the icon bar.
class BatchCommand {
 public:
  explicit BatchCommand(short commandType) : m_commandType(commandType) {}
  virtual ~BatchCommand() = default;

  short GetCommandID() const { return m_commandType; }
  void SetName(const char* name) { m_name = name; }

  virtual Util::TString GetName() const { return m_name; }
  // Copies the button's description into `buffer` of `size` bytes (cut to
  // fit); empty by default.
  virtual void GetDescription(char* buffer, int size) const;
  // The platforms the command is offered on (the host's flags); all by
  // default.
  virtual std::int32_t GetSupportedPlatforms() const { return -1; }
  virtual bool IsSupportedOnThisPlatform() const { return false; }
  virtual bool IsValid() const { return !m_name.IsEmpty(); }
  // A copy for the host's own use; null when the command cannot be copied.
  virtual BatchCommand* NewAndCopy() const { return nullptr; }
  // The icon's resource id in the host's instance, its flags and its image
  // index.
  virtual std::int32_t GetIconID() const { return 0; }
  virtual std::int32_t GetIconFlags() const { return 0; }
  virtual std::int32_t GetImageIndex() const { return -1; }

 private:
  short m_commandType;
  Util::TString m_name;
};

// An icon-bar command that runs a host command.
class KXCommandBatchCommand : public BatchCommand {
 public:
  explicit KXCommandBatchCommand(short commandType) : BatchCommand(commandType) {}

  // Names the host command the button runs, the feature area it belongs to
  // and the kind of its icon.
  void Init(const char* command, KXFeatureAreaType area, KXBatchCommandIconType iconType);
  const Util::TString& GetCommandString() const { return m_command; }
  KXFeatureAreaType GetFeatureArea() const { return m_area; }
  KXBatchCommandIconType GetIconType() const { return m_iconType; }

 private:
  Util::TString m_command;
  KXFeatureAreaType m_area = 0;
  KXBatchCommandIconType m_iconType = -1;
};

// Makes the icon-bar command of one batch command type.  A handler serves
// its type from its construction to its destruction; a later handler of the
// same type takes the type over.
class TBarHandler {
 public:
  TBarHandler(short commandType, std::int32_t value);
  virtual ~TBarHandler();
  TBarHandler(const TBarHandler&) = delete;
  TBarHandler& operator=(const TBarHandler&) = delete;

  // A new command for the button, which the caller deletes; null when none
  // can be made.
  virtual BatchCommand* CreateBatchCommand() = 0;

  short GetCommandType() const { return m_commandType; }
  std::int32_t GetValue() const { return m_value; }

 private:
  short m_commandType;
  std::int32_t m_value;
};

// ---- The host's windows ------------------------------------------------

// The kind of window FindOurWindow looks for: a form window of the forms
// library.
constexpr std::int32_t kFormWindowKind = 10;
// The window of the newest open form `formId` of `instance`'s resources;
// null when none is open or `windowKind` is not kFormWindowKind.
HWND FindOurWindow(std::int32_t windowKind, std::int32_t formId, HINSTANCE instance);
// Brings the window forward as the user's choice of it in the host's window
// list does: shown in its normal place when it is hidden or minimised, then
// in front of the others.  FALSE when it is no open window.
BOOL ChooseWindow(HWND window);

// Keeps the place of `window` on the desktop with the icon-bar command that
// opens it again (`command`, of batch command type `commandType`), so that
// the host can bring the window back when it starts next.  The command is
// the caller's: the host copies what it needs.  A later call for the same
// command type replaces the earlier one.  False (logged) when `window` is no
// window or `command` is null.
bool SaveWindowRestoreInfo(HWND window, short commandType, const BatchCommand* command);
