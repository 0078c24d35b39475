// The host's notification scheme: the listener lists, the delivery, and the
// host's own notification types, whose listener lists live in this library.
#include <cstdint>
#include <exception>
#include <vector>

#include "host/appcorelib.h"

// A listener with the serial number of its subscription.  Entries of
// listeners that left during a delivery are emptied rather than erased, so
// positions stay put while a delivery walks them; the outermost delivery
// sweeps them out when it ends.
struct NotifyLinkedList::Entries {
  struct Entry {
    CNotificationBase* listener;
    std::uint64_t serial;
  };
  std::vector<Entry> items;
  std::uint64_t nextSerial = 1;
  int deliveries = 0;  // deliveries walking the entries now

  void Sweep() {
    std::erase_if(items, [](const Entry& e) { return e.listener == nullptr; });
  }
};

NotifyLinkedList::NotifyLinkedList() : m_entries(std::make_shared<Entries>()) {}

NotifyLinkedList::~NotifyLinkedList() = default;

void NotifyLinkedList::Add(CNotificationBase* listener) {
  if (listener == nullptr) return;
  for (const Entries::Entry& e : m_entries->items) {
    if (e.listener == listener) return;
  }
  m_entries->items.push_back({listener, m_entries->nextSerial++});
}

void NotifyLinkedList::Remove(CNotificationBase* listener) {
  if (listener == nullptr) return;
  std::vector<Entries::Entry>& items = m_entries->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].listener != listener) continue;
    if (m_entries->deliveries > 0) {
      items[i].listener = nullptr;
    } else {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

CNotificationBase* NotifyLinkedList::First() const {
  for (const Entries::Entry& e : m_entries->items) {
    if (e.listener != nullptr) return e.listener;
  }
  return nullptr;
}

void CNotificationBase::NotifyHelper(NotifyLinkedList* list, const void* notification) {
  if (list == nullptr) return;
  // Holding the entries keeps them alive should the last listener leave
  // (and the list be deleted) during the delivery.
  std::shared_ptr<NotifyLinkedList::Entries> entries = list->m_entries;
  const std::uint64_t joinedBefore = entries->nextSerial;
  ++entries->deliveries;
  for (std::size_t i = 0; i < entries->items.size(); ++i) {
    NotifyLinkedList::Entries::Entry entry = entries->items[i];
    if (entry.listener == nullptr || entry.serial >= joinedBefore) continue;
    try {
      entry.listener->NotifyPasser(entry.listener, notification);
    } catch (const std::exception& e) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("A notification handler failed: %s", e.what());
    } catch (...) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("A notification handler failed.");
    }
  }
  if (--entries->deliveries == 0) entries->Sweep();
}

template class CNotify<CNotifyInitMod>;
template class CNotify<CNotifyTermMod>;
template class CNotify<CNotifyDataSystemInit>;
template class CNotify<CNotifyDataAboutToCloseSystem>;
template class CNotify<CNotifyDataSystemClosed>;
template class CNotify<CNotifyFileBackup>;
template class CNotify<CNotifyKXCloseAllWindows>;
template class CNotify<CNotifyDataEdListElement>;
template class CNotify<CNotifyDataTransaction>;

void CNotifyInitMod::NotifyAll() const {
  CNotify<CNotifyInitMod>::NotifyAll(this);
}
void CNotifyTermMod::NotifyAll() const {
  CNotify<CNotifyTermMod>::NotifyAll(this);
}
void CNotifyDataSystemInit::NotifyAll() const {
  CNotify<CNotifyDataSystemInit>::NotifyAll(this);
}
void CNotifyDataAboutToCloseSystem::NotifyAll() const {
  CNotify<CNotifyDataAboutToCloseSystem>::NotifyAll(this);
}
void CNotifyDataSystemClosed::NotifyAll() const {
  CNotify<CNotifyDataSystemClosed>::NotifyAll(this);
}
void CNotifyFileBackup::NotifyAll() const {
  CNotify<CNotifyFileBackup>::NotifyAll(this);
}
void CNotifyKXCloseAllWindows::NotifyAll() const {
  CNotify<CNotifyKXCloseAllWindows>::NotifyAll(this);
}
void CNotifyDataEdListElement::NotifyAll() const {
  CNotify<CNotifyDataEdListElement>::NotifyAll(this);
}
void CNotifyDataTransaction::NotifyAll() const {
  CNotify<CNotifyDataTransaction>::NotifyAll(this);
}
