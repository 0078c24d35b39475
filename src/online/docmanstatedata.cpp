/*
 * Holds one state number, stored and returned as given, unchecked.
 */
#include "paperdeck/docmanstatedata.h"

DocManStateData::DocManStateData(int state) : m_state(state) {}

int DocManStateData::GetState() const {
  return m_state;
}

void DocManStateData::SetState(int state) {
  m_state = state;
}
