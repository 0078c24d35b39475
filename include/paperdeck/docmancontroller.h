// DocManController: what the host's document windows and the module ask of
// the windows' state, as a class of static functions: the current context,
// the object the attach dialog works on.  Its values are reached only
// through these functions.  UI thread only.
#pragma once

class AttachmentContext;

class DocManController {
 public:
  // The current context; null when none is set.  Not owned.
  static AttachmentContext* GetCurrentContext();
  static void SetCurrentContext(AttachmentContext* context);
};
