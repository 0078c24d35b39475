// The satisfaction survey service of the maker's online service, beside the
// document service on the same server: a survey application answers whether
// a store is eligible for the survey, serves the survey page and takes the
// page's answer.
//
//   POST /s/<app>/REST/NPS/Eligible          "text/xml": <eligibility> with
//                                            apptoken, servicename and dbid;
//                                            answers <response> with message
//                                            ELIGIBLE (and surveyid, cohortID,
//                                            subscriptionStartDate) or
//                                            NOT_ELIGIBLE
//   GET  /db/<app>/gl/NPSSurvey.htm?...      the survey page
//   POST /s/<app>/REST/NPS/SurveyResponse    the page's answer, as a form
//                                            (apptoken, dbid, surveyid, score
//                                            0-10, comment); answers
//                                            <response> with message RECEIVED
//
// <app> is any survey application id (9 lower-case letters and digits).  A
// store is eligible until it has answered or a test says otherwise; the
// service's answers are kept in memory only, never in the state file.
// A bad request answers HTTP 400 (401 for another application token than
// the server requires) with the reason as the message.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testserver/serviceapi.h"
#include "testserver/servicestate.h"
#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

struct SurveyState {
  SurveyOffer offer;
  std::map<std::string, bool> eligible;  // by store id; a store not here is eligible
  std::vector<SurveyAnswer> answers;
};

// Whether the call is addressed to the survey service.
bool IsSurveyCall(const ApiCall& call);

// Carries out a call of the survey service.  `changed` is set when it took
// an answer.
ApiReply CarryOutSurvey(const ServiceState& state, SurveyState& survey, const ServiceConfig& config,
                        const ApiCall& call);

}  // namespace vaultrix::internal
