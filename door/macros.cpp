// Text macros: "@NAME@" in any text for the caller becomes a value from the
// session, the clock or the time left. The macros that act (@CLS@, @BEEP@,
// @MORE@, @WAIT@) are the text's reader's (texts.cpp).
#include <cmath>

#include "door/caller_time.h"
#include "door/text_filters.h"
#include "door/texts.h"
#include "text/text_helpers.h"

namespace door {

using text::NumberText;

std::string Texts::MacroValue(std::string_view macro) const {
  const DoorSession& s = session_;
  // Names are compared exactly, with both "@" and in upper case.
  if (macro == "@BYTESLEFT@") return NumberText(s.BytesLeft);
  if (macro == "@BYTELIMIT@") return NumberText(s.DownloadLimit);
  if (macro == "@CITY@") return s.City;
  if (macro == "@DATAPHONE@") return s.DataPhone;
  if (macro == "@DLBYTES@") return NumberText(s.DownloadTotal);
  if (macro == "@DLFILES@") return NumberText(s.Downloads);
  if (macro == "@EXPDATE@") return s.ExpDate;
  if (macro == "@FIRST@") return CapitalisedName(s.UserFirstName);
  if (macro == "@FIRSTU@") return s.UserFirstName;
  if (macro == "@HOMEPHONE@") return s.HomePhone;
  if (macro == "@KBLEFT@") return NumberText(std::trunc(s.BytesLeft / 1024));
  if (macro == "@LASTDATEON@") return s.LastDateOn;
  if (macro == "@LASTTIMEON@") return s.LastTimeOn;
  if (macro == "@MINLEFT@") return NumberText(time_.MinutesLeft());
  if (macro == "@NUMTIMESON@") return NumberText(s.TimesOn);
  if (macro == "@SECURITY@") return NumberText(s.SecurityLevel);
  if (macro == "@TIMELEFT@") return NumberText(time_.MinutesLeft());
  if (macro == "@UPBYTES@") return NumberText(s.UploadTotal);
  if (macro == "@UPFILES@") return NumberText(s.Uploads);
  if (macro == "@USER@") return s.UserName;
  if (macro == "@BOARDNAME@") return s.BoardName;
  if (macro == "@NODE@") return NumberText(s.NodeNumber);
  if (macro == "@SYSDATE@") return clock_.Date();
  if (macro == "@SYSTIME@") return clock_.TimeOfDay().substr(0, 5);
  return "";
}

}  // namespace door
