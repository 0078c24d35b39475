// DocManSecretText: a text that holds a secret (the sign-in password) and is
// overwritten with zeros before its buffer goes back to the allocator, so
// that the secret never stays behind in freed memory.
//
// Util::TString shares buffers between copies.  Wiping works on the buffer a
// string holds alone; a buffer that other strings share is only let go of,
// and the last of its holders wipes it.  So every string that ever holds the
// secret is wiped through Wipe (or lives in a DocManSecretText), and no
// plain temporary copy of it may outlive them.
#pragma once

#include "host/utilitieslib.h"

class DocManSecretText {
 public:
  DocManSecretText() = default;
  explicit DocManSecretText(const Util::TString& text) : m_text(text) {}
  ~DocManSecretText() { Wipe(m_text); }
  DocManSecretText(const DocManSecretText&) = delete;
  DocManSecretText& operator=(const DocManSecretText&) = delete;

  // Replaces the text; the old one is wiped.
  void Set(const Util::TString& text);
  const Util::TString& Get() const { return m_text; }
  bool IsEmpty() const { return m_text.IsEmpty(); }

  // Overwrites the whole of `text`'s buffer with zeros when `text` is its
  // only holder, then empties `text`.  A shared buffer is let go of, not
  // overwritten: the other holders still read it.
  static void Wipe(Util::TString& text);
  // `first` followed by `second` in a buffer made once at its final size,
  // so that joining leaves no copy of either in a buffer grown and freed on
  // the way.  The caller wipes the result.
  static Util::TString Join(const Util::TString& first, const Util::TString& second);

 private:
  Util::TString m_text;
};
