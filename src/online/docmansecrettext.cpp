#include "online/docmansecrettext.h"

#include <cstring>
#include <memory>

void DocManSecretText::Set(const Util::TString& text) {
  if (text.c_str() == m_text.c_str()) return;
  Wipe(m_text);
  m_text = text;
}

void DocManSecretText::Wipe(Util::TString& text) {
  const Util::TString::Header* h = text.GetHeader();
  if (h != nullptr && (h->flags & Util::TString::kFlagStatic) == 0 && h->refs == 1 && h->blockSize > h->overhead) {
    // The text and the free room after it: a buffer that once held a longer
    // text keeps its old characters there.
    explicit_bzero(const_cast<char*>(text.c_str()), h->blockSize - h->overhead);
  }
  text.Release();
}

Util::TString DocManSecretText::Join(const Util::TString& first, const Util::TString& second) {
  std::size_t a = static_cast<std::size_t>(first.GetLength());
  std::size_t b = static_cast<std::size_t>(second.GetLength());
  if (a + b == 0) return Util::TString();
  std::unique_ptr<char[]> work(new char[a + b]);
  std::memcpy(work.get(), first.c_str(), a);
  std::memcpy(work.get() + a, second.c_str(), b);
  Util::TString joined(work.get(), static_cast<int>(a + b));
  explicit_bzero(work.get(), a + b);
  return joined;
}
