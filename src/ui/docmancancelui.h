// DocManCancelUI: the cancel form (form 1900), which takes the user's name,
// e-mail address and phone number for the cancellation of the online
// subscription after every online document moved to local storage.
#pragma once

#include "host/callback.h"
#include "host/hostformslib.h"
#include "host/utilitieslib.h"

class DocManCancelUI {
 public:
  enum : short {
    kForm = 1900,
    kNameEdit = 101,
    kEmailEdit = 103,
    kPhoneEdit = 105,
    kCancelSubscription = 51,
    kCancelled = 52,
  };

  DocManCancelUI();
  virtual ~DocManCancelUI();
  DocManCancelUI(const DocManCancelUI&) = delete;
  DocManCancelUI& operator=(const DocManCancelUI&) = delete;

  // Shows the form modally.  Returns the id of the object that closed it:
  // kCancelSubscription once all three texts were given, kCancelled when
  // the form was cancelled or closed otherwise.
  short Show();

  const Util::TString& GetName() const { return m_name; }
  const Util::TString& GetEmail() const { return m_email; }
  const Util::TString& GetPhone() const { return m_phone; }

  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);

 private:
  // "Cancel Subscription" with a text left empty warns about the first
  // empty one, puts the focus on its edit and keeps the form open.
  std::int32_t OnObjClick(short objectId);

  Util::TString m_name;
  CSimpleAdvisorSite m_nameSite;
  Util::TString m_email;
  CSimpleAdvisorSite m_emailSite;
  Util::TString m_phone;
  CSimpleAdvisorSite m_phoneSite;
  FormWinTag* m_form = nullptr;
  FOBinder<Util::TString> m_nameBinder;
  FOBinder<Util::TString> m_emailBinder;
  FOBinder<Util::TString> m_phoneBinder;
};
