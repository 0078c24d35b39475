// DocManUtil: the module's shared toolbox, a class of static functions: the
// service addresses and debug switches, the sign-in ticket, local storage
// paths and files, dates, storage usage and shared messages.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"
#include "host/hostuilib.h"
#include "host/winuser.h"

class DocManUtil {
 public:
  // ---- Service addresses and debug switches ----------------------------

  // True when the debug INI's "TurnOnDocManRequestLogging" (section
  // "debugging") starts with Y or y: each request's address, header lines
  // and body (credentials left out) go to the host log, and the exchange's
  // files are kept.  Read on the first call and kept for the life of the
  // module.
  static bool IsRequestLoggingOn();

  // ---- Sign-in and ticket ----------------------------------------------

  // The module's sign-in state, empty when the module loads.  The sign-in
  // operations fill it; a reply that says the sign-in is gone clears it
  // (ClearSignInState), and every good reply restarts the refresh timer.
  static Util::TString s_ticket;  // empty: not signed in; "1" while a silent refresh is pending
  static Util::TString s_userId;
  static Util::TString s_ticketCookie;  // sent as "iamticket=" in store web page addresses
  static Util::TString s_authId;        // sent as "authid="
  static Util::TString s_agentId;       // sent as "agentid="
  static std::vector<Util::TString> s_roles;
  static bool s_signInDeclined;     // the user chose Work Offline
  static UINT_PTR s_ticketTimerId;  // the refresh timer on the host's main frame window; 0: none

  // Starts the ticket refresh timer (900000 ms on the host's main frame
  // window), or starts its period anew when it runs, so that the ticket is
  // refreshed only after that long without a good reply.
  static void StartTicketRefreshTimer();
  // The refresh timer's procedure: acts only for the stored timer of the
  // main frame window while a ticket is held.
  static void OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  // Forgets the ticket, the user id, the roles and the three cookies.  The
  // declined flag and the timer stay.
  static void ClearSignInState();

  // ---- Local storage paths, files and dates ----------------------------

  // The host date of a time given as decimal milliseconds since 1970 (UTC),
  // such as the store's date fields.  Stores the time in whole seconds into
  // `seconds` (when given; 0 when the text is no such time).  Returns the
  // null date for a null or empty text, leaving `seconds` alone, and for a
  // text that is no number or a time outside 1970 to 2106.
  static DateType32 DateFromEpochMilliseconds(const char* milliseconds, std::uint32_t* seconds);

  // ---- Storage usage and shared messages -------------------------------
};
