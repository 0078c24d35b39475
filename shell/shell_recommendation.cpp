// The shell's command on the storage recommendation: the choice page a
// company that keeps its documents online is shown, with the counts read
// from its store.
#include <cstdint>
#include <sstream>

#include "online/docmanutil.h"
#include "paperdeck/docmanrecommendations.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

// The array reference fixes the list at four lines: a fifth pointer does not compile, while a
// missing one would leave a null pointer that the loop dereferences. CmdRecommend passes the
// addresses of strings held in the pane contents, so no text is copied on the way here.
void ShowLines(std::ostream& out, const Util::TString* const (&lines)[4]) {
  for (const Util::TString* line : lines) out << "    - " << line->c_str() << "\n";
}

}  // namespace

bool Shell::CmdRecommend(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: recommend");
  if (!RequireCompany()) return false;
  DocManRecommendations recommendation;
  // A negative HRESULT is a failure, and no count or text is printed then. The ticket is looked at
  // after the failure, just to choose the message: an empty one is reported as not being signed
  // in, otherwise the result goes out in hex.
  HRESULT result = recommendation.GenerateRecommendationData();
  if (result < 0) {
    if (DocManUtil::s_ticket.IsEmpty()) return Fail("recommend: not signed in");
    return Fail("recommend: the recommendation could not be made (" + Hex(result) + ")");
  }

  // Both panes are held by reference, so recommendation has to stay alive until the last line is
  // printed.
  const RecommendationPaneContent& recommended = recommendation.GetRecommendationPaneContent();
  const AlternatePaneContent& alternate = recommendation.GetAlternatePaneContent();
  if (recommendation.IsRecommendationEnabled()) {
    m_out << "Recommendation:   enabled\n";
  } else {
    m_out << "Recommendation:   disabled (the host shows no page unless the debug INI's\n"
             "                  DocManEnableRecommendation is \"true\")\n";
  }
  m_out << "Online documents: " << recommendation.GetNumberOfOnlineDocuments() << "\n"
        << "Shared documents: " << recommendation.GetNumberOfSharedDocuments() << " (in the last 90 days)\n\n"
        << recommendation.GetPageHeaderTitle().c_str() << "\n"
        << recommendation.GetPageHeaderSubTitle().c_str() << "\n\n";

  m_out << "Recommended:\n"
        << "  " << recommended.optionLabel.c_str() << " " << recommended.optionTitle.c_str() << "\n"
        << "  " << recommended.reason.c_str() << "\n";
  // The visibility is a text compared exactly, so a value other than "Visible" takes the second
  // branch. The counts are printed there too, marked as hidden, so that the shell's user can still
  // check them.
  if (recommended.countVisibility == "Visible") {
    m_out << "  " << recommended.onlineCountText.c_str() << ", " << recommended.sharedCountText.c_str() << "\n";
  } else {
    m_out << "  (counts hidden: " << recommended.onlineCountText.c_str() << ", " << recommended.sharedCountText.c_str()
          << ")\n";
  }
  ShowLines(m_out, {&recommended.firstLine, &recommended.secondLine, &recommended.thirdLine, &recommended.fourthLine});
  m_out << "  [" << recommended.buttonLabel.c_str() << "] " << recommended.buttonText.c_str() << "\n\n";

  m_out << "Alternative:\n"
        << "  " << alternate.optionLabel.c_str() << " " << alternate.optionTitle.c_str() << "\n";
  ShowLines(m_out, {&alternate.firstLine, &alternate.secondLine, &alternate.thirdLine, &alternate.fourthLine});
  m_out << "  [" << alternate.buttonLabel.c_str() << "] " << alternate.buttonText.c_str() << "\n";
  return true;
}

}  // namespace kxshell
