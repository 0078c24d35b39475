// DocManStateData: one state of the attached-documents feature, as the
// state-change notification carries it.  The codes the module sends, as
// (new, old) pairs: 7/8 signed in, 8/7 signed out, 1/1 a migration run
// started, 4/4 the migration paused, 6/6 it finished with failures, 3/5 the
// online store was cancelled, 5/1 the online store was kept after the
// migration, 9/5 all attachments were removed.
#pragma once

class DocManStateData {
 public:
  explicit DocManStateData(int state);

  int GetState() const;
  void SetState(int state);

 private:
  int m_state;
};
