// AppCoreLib: the host's notifications, application messages, server mode,
// launch approval of program features, permissions and the data file name.
#pragma once

#include <cstdint>
#include <memory>

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The company file --------------------------------------------------
// The open company file's full path; empty when no company file is open.
Util::TString GetDataFilename();
// True while a company file is open.
bool SystemIsOpen();

// ---- Server mode and launch approval -----------------------------------

// True when the host runs as a server, with no user at the screen to answer
// messages.  `reserved` is 0.
bool IsServerMode(int reserved = 0);

// The host's answer to a request to use a program feature.  The host asks
// when ApproveAll is called; the request itself asks nothing.
class LaunchFeatureApproval {
 public:
  LaunchFeatureApproval(std::int32_t featureId, std::int32_t userAction, bool mayTellUser)
      : m_featureId(featureId), m_userAction(userAction), m_mayTellUser(mayTellUser) {}
  // True when the current user may use the feature.  A refusal is logged;
  // with `mayTellUser` the host may also tell the user why, the module never
  // does.
  bool ApproveAll() const;

 private:
  std::int32_t m_featureId;
  std::int32_t m_userAction;
  bool m_mayTellUser;
};

// A request for program feature `featureId` (the host's feature numbers, such
// as 1041 or 1045) on user action `userAction` (0 for the module's own).
LaunchFeatureApproval ApproveLaunchFeature(std::int32_t featureId, std::int32_t userAction, bool mayTellUser);

// The lock of a program feature that only one user of the company file may
// run at a time (such as 83, the migration to local storage).  The object
// holds at most one lock, and gives it back with ReleaseLock or when it is
// destroyed.
class ASingleUserOnlyFeature {
 public:
  ASingleUserOnlyFeature() = default;
  ~ASingleUserOnlyFeature();
  ASingleUserOnlyFeature(const ASingleUserOnlyFeature&) = delete;
  ASingleUserOnlyFeature& operator=(const ASingleUserOnlyFeature&) = delete;

  // True when this object now holds the lock of `featureId` (also when it
  // held it already).  False, logged, when another holder has it, or when
  // this object holds another feature's lock.
  bool AcquireLock(std::int32_t featureId);
  // Gives the lock back; nothing when none is held.
  void ReleaseLock();

 private:
  std::int32_t m_featureId = 0;
  bool m_held = false;
};

// ---- Permissions of the current host user -------------------------------
// The host's rights per list and per program feature, by action: 2 views,
// 5 changes.  Every right is granted unless the host's settings deny it.

class CAbstractEdListElement;

// Whether the current user may take `action` on elements of list `listType`
// (1 accounts, 2 names, 3 items) of view (or type) `view`; `element`, when
// given, is the element concerned.  The last two arguments are 0.
bool ListPermissionAvailable(std::int32_t listType, short view, int action, const CAbstractEdListElement* element,
                             int reserved1, int reserved2);
// Whether the current user may take `action` on program feature `feature`
// (66 the company file's own data, or a transaction kind's feature).
bool FeaturePermissionAvailable(std::int32_t feature, int action, int reserved);
// The program feature of the transactions of view type `view`.
std::int32_t TViewToFeature(std::int32_t view);

// ---- Notifications and application messages ----------------------------
// The host's notification scheme.  A notification is an object of a class T
// of its own.  Whoever wants to hear of it derives from CNotify<T>, which
// keeps the object subscribed from its construction to its destruction, and
// overrides OnNotify.  CNotify<T>::NotifyAll(&notification) (or the
// notification's own NotifyAll) hands it to every listener at once, on the
// calling thread.  Notifications are sent on the UI thread only; nothing here
// takes a lock.
//
// Each T has one list of listeners, made for its first listener and deleted
// with its last.  The library that defines T holds it (s_pNotifyList): its
// header declares `extern template class CNotify<T>;` and one of its sources
// instantiates the template, so every other library shares that list.

class CNotificationBase;

// The listeners of one notification type, in the order they subscribed.
// A delivery may run while the list changes: a listener that leaves during
// it is not reached after it left, one that joins during it is reached from
// the next delivery on, and every other listener is reached exactly once.
// Deleting the list during a delivery is safe too: the delivery keeps what
// it walks until it ends.
class NotifyLinkedList {
 public:
  NotifyLinkedList();
  ~NotifyLinkedList();
  NotifyLinkedList(const NotifyLinkedList&) = delete;
  NotifyLinkedList& operator=(const NotifyLinkedList&) = delete;

  // Adds `listener` at the end; one already in the list keeps its place.
  void Add(CNotificationBase* listener);
  // Takes `listener` out; one that is not in the list is ignored.
  void Remove(CNotificationBase* listener);
  // The first listener, or null when the list holds none.
  CNotificationBase* First() const;

 private:
  friend class CNotificationBase;
  struct Entries;
  std::shared_ptr<Entries> m_entries;
};

// What the host's delivery sees of a listener.
class CNotificationBase {
 public:
  virtual ~CNotificationBase() = default;
  // Calls the handler of `listener` (this object, as the list holds it) with
  // `notification`.
  virtual void NotifyPasser(CNotificationBase* listener, const void* notification) = 0;

  // Hands `notification` to each listener of `list` through its NotifyPasser.
  // A handler that throws is logged and the others are still reached; no
  // exception leaves this call.  A null list delivers nothing.
  static void NotifyHelper(NotifyLinkedList* list, const void* notification);
};

// The listener base for notification type T.
template <class T>
class CNotify : public CNotificationBase {
 public:
  CNotify();
  ~CNotify() override;
  CNotify(const CNotify&) = delete;
  CNotify& operator=(const CNotify&) = delete;

  // Delivers `notification` to every listener of T; nothing when T has none.
  static void NotifyAll(const T* notification);

  void NotifyPasser(CNotificationBase* listener, const void* notification) override;
  virtual void OnNotify(const T* notification) = 0;

  // T's listeners; null while T has none.
  static NotifyLinkedList* s_pNotifyList;
};

template <class T>
NotifyLinkedList* CNotify<T>::s_pNotifyList = nullptr;

template <class T>
CNotify<T>::CNotify() {
  if (s_pNotifyList == nullptr) s_pNotifyList = new NotifyLinkedList;
  s_pNotifyList->Add(this);
}

template <class T>
CNotify<T>::~CNotify() {
  if (s_pNotifyList == nullptr) return;
  s_pNotifyList->Remove(this);
  if (s_pNotifyList->First() == nullptr) {
    delete s_pNotifyList;
    s_pNotifyList = nullptr;
  }
}

template <class T>
void CNotify<T>::NotifyAll(const T* notification) {
  if (s_pNotifyList == nullptr) return;
  CNotificationBase::NotifyHelper(s_pNotifyList, notification);
}

template <class T>
void CNotify<T>::NotifyPasser(CNotificationBase* listener, const void* notification) {
  static_cast<CNotify<T>*>(listener)->OnNotify(static_cast<const T*>(notification));
}

// The host's own notifications, sent on its UI thread.  The stand-in's shell
// and tests send them as the host would, through NotifyAll.

// The host has initialised its modules (after loading them).
class CNotifyInitMod {
 public:
  void NotifyAll() const;
};

// The host is terminating its modules (before unloading them).
class CNotifyTermMod {
 public:
  void NotifyAll() const;
};

// A company file has been opened.
class CNotifyDataSystemInit {
 public:
  void NotifyAll() const;
};

// The open company file is about to close.
class CNotifyDataAboutToCloseSystem {
 public:
  void NotifyAll() const;
};

// The company file has been closed.
class CNotifyDataSystemClosed {
 public:
  void NotifyAll() const;
};

// The open company file is being backed up.
class CNotifyFileBackup {
 public:
  void NotifyAll() const;
};

// The host is closing all its windows.
class CNotifyKXCloseAllWindows {
 public:
  void NotifyAll() const;
};

class CAbstractEdListElement;

// An element of one of the host's lists (a name, an item, an account) has
// changed.  Event code kMerged: `element` was merged into `survivor`, which
// remains; kDeleted: `element` was deleted.  The host's other event codes
// carry no survivor.  The elements are the host's, read before the change,
// and live as long as the delivery; either may be null.
class CNotifyDataEdListElement {
 public:
  enum : int { kMerged = 2, kDeleted = 3 };

  CNotifyDataEdListElement(int eventCode, std::int32_t listType, const CAbstractEdListElement* element,
                           const CAbstractEdListElement* survivor)
      : m_eventCode(eventCode), m_listType(listType), m_element(element), m_survivor(survivor) {}

  int GetEventCode() const { return m_eventCode; }
  // The list: 1 accounts, 2 names, 3 items, other values the host's other
  // lists.
  std::int32_t GetListType() const { return m_listType; }
  const CAbstractEdListElement* GetElement() const { return m_element; }
  const CAbstractEdListElement* GetSurvivingElement() const { return m_survivor; }
  void NotifyAll() const;

 private:
  int m_eventCode;
  std::int32_t m_listType;
  const CAbstractEdListElement* m_element;
  const CAbstractEdListElement* m_survivor;
};

class TransTag;

// A transaction has changed.  Event code kDeleted: `transaction` (read before
// the deletion, the host's and alive for the delivery) was deleted.
class CNotifyDataTransaction {
 public:
  enum : int { kDeleted = 3 };

  CNotifyDataTransaction(int eventCode, const TransTag* transaction)
      : m_eventCode(eventCode), m_transaction(transaction) {}

  int GetEventCode() const { return m_eventCode; }
  const TransTag* GetTransaction() const { return m_transaction; }
  void NotifyAll() const;

 private:
  int m_eventCode;
  const TransTag* m_transaction;
};

extern template class CNotify<CNotifyInitMod>;
extern template class CNotify<CNotifyTermMod>;
extern template class CNotify<CNotifyDataSystemInit>;
extern template class CNotify<CNotifyDataAboutToCloseSystem>;
extern template class CNotify<CNotifyDataSystemClosed>;
extern template class CNotify<CNotifyFileBackup>;
extern template class CNotify<CNotifyKXCloseAllWindows>;
extern template class CNotify<CNotifyDataEdListElement>;
extern template class CNotify<CNotifyDataTransaction>;

// The host's event lists, which the module never gives an application
// message.
class AppMsgEventList;

// An application message: a piece of work that any thread hands to the
// host's UI thread.  Derive from it, carry copies of the values the work
// needs, and post the object made with new; the host's message loop then
// runs it once on the UI thread and deletes it.
class AppMsg {
 public:
  explicit AppMsg(AppMsgEventList* events = nullptr);
  virtual ~AppMsg();
  AppMsg(const AppMsg&) = delete;
  AppMsg& operator=(const AppMsg&) = delete;

  // The work, run on the UI thread.
  virtual void Run() = 0;

  // Hands the message to the host, which owns it from then on: post it
  // once, and touch it no more.  Safe from any thread.  Call it once the
  // object is whole, never from a constructor, where the UI thread could
  // run a message that is not built yet.
  void Post();
};
