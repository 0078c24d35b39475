/*
 * Hands listeners the states on both sides of a change. The constructor takes the new state first;
 * both parameters have the same type, so the compiler would accept them swapped.
 */
#include "paperdeck/cnotifydocmanstatechange.h"

// The listener list of this notification lives in the module.
template class CNotify<CNotifyDocManStateChange>;

CNotifyDocManStateChange::CNotifyDocManStateChange(const DocManStateData& newState, const DocManStateData& oldState)
    : m_newState(newState), m_oldState(oldState) {}

const DocManStateData& CNotifyDocManStateChange::NewState() const {
  return m_newState;
}

const DocManStateData& CNotifyDocManStateChange::OldState() const {
  return m_oldState;
}

void CNotifyDocManStateChange::NotifyAll() const {
  CNotify<CNotifyDocManStateChange>::NotifyAll(this);
}
