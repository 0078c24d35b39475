// HostFormsLib: the host's forms library as the module calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/callback.h"
#include "host/hosttypes.h"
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
      : m_get(std::move(get)), m_set(std::move(set)), m_validate(std::move(validate)), m_advise(std::move(advise)),
        m_unadvise(std::move(unadvise)) {
    KX_VERIFY(bool (m_get));
    KX_VERIFY(bool (m_advise) == bool (m_unadvise));
  }

  std::int32_t PassValue(std::int32_t (*callback)(const void* value, void* context), void* context) const override {
    if (!callback || !m_get) return E_FAIL;
    T value = m_get();
    return callback(&value, context);
  }
  std::int32_t ValueSize() const override {
    return (std::is_same_v<T, bool> || sizeof(T) == 1) ? 1 : 4;
  }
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
    if constexpr (std::is_same_v<T, bool>) return FOValueKind::kBool;
    else if constexpr (std::is_same_v<T, Util::TString>) return FOValueKind::kText;
    else if constexpr (std::is_same_v<T, DateType32>) return FOValueKind::kDate;
    else if constexpr (sizeof(T) == 1) return FOValueKind::kByte;
    else return FOValueKind::kEnum;
  }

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
// Shows action message `templateId` of `instance`'s resources with `texts`
// filled in; returns the id of the answer the user chose.
int KXActionMessageO(int reserved, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                     const std::vector<Util::TString>* texts, bool flag);

// ---- Forms -------------------------------------------------------------
// (the headless forms engine: form resources, form procedures, objects,
// tables and their binders)
