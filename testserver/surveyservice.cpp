/*
 * Answers the survey calls: the path is parsed into a kind and an application id, and the kind
 * picks the routine that builds the reply. Eligibility and Answer share SurveyState: taking an
 * answer ends the store's eligibility, which its next eligibility request then sees. The page
 * links to the answer, since its form posts the ids from the query to the answer address. No lock
 * is taken here, so the caller must hold the one that guards both states.
 */
#include "testserver/surveyservice.h"

#include <pugixml.hpp>
#include <sstream>

#include "host/standin/xmlwellformed.h"
#include "testserver/wireutil.h"

namespace vaultrix::internal {
namespace {

constexpr const char* kServiceName = "KXAttachedDocs";

// The application id is filled in only when the kind is not kNone; otherwise it stays empty.
struct SurveyAddress {
  enum Kind { kNone, kEligible, kAnswer, kPage } kind = kNone;
  std::string app;
};

// Exactly nine characters, so abc123xyz passes, while ABC123XYZ and abc123 do not.
bool IsAppId(std::string_view id) {
  if (id.size() != 9) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Splitting "/s/abc123xyz/REST/NPS/Eligible" gives six parts, the first one empty because of the
// leading slash. A trailing slash adds a part, so such a path no longer matches.
SurveyAddress ParseSurveyAddress(const ApiCall& call) {
  SurveyAddress address;
  std::vector<std::string> parts = Split(call.path, '/');
  // "", "s", app, "REST", "NPS", name  or  "", "db", app, "gl", "NPSSurvey.htm"
  if (parts.size() == 6 && parts[0].empty() && parts[1] == "s" && IsAppId(parts[2]) && parts[3] == "REST" &&
      parts[4] == "NPS") {
    // With another last name the kind stays kNone, and the call is then not treated as a survey
    // call at all.
    if (parts[5] == "Eligible") address.kind = SurveyAddress::kEligible;
    if (parts[5] == "SurveyResponse") address.kind = SurveyAddress::kAnswer;
  } else if (parts.size() == 5 && parts[0].empty() && parts[1] == "db" && IsAppId(parts[2]) && parts[3] == "gl" &&
             parts[4] == "NPSSurvey.htm") {
    address.kind = SurveyAddress::kPage;
  }
  if (address.kind != SurveyAddress::kNone) address.app = parts[2];
  return address;
}

// A <response> reply with these elements, in order.
ApiReply Response(int status, const std::vector<std::pair<const char*, std::string>>& elements) {
  // Elements are set as text, so markup characters in a value are escaped. One pair of "message"
  // and "RECEIVED" gives <response><message>RECEIVED</message></response>, without a declaration
  // or line breaks.
  pugi::xml_document doc;
  pugi::xml_node response = doc.append_child("response");
  for (const auto& [name, value] : elements) response.append_child(name).text().set(value.c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  ApiReply reply;
  reply.status = status;
  reply.body = std::make_shared<const std::string>(out.str());
  return reply;
}

ApiReply Refuse(int status, const std::string& message) {
  return Response(status, {{"message", message}});
}

// An empty token in the configuration turns the check off; a missing token arrives as "" and
// passes only then.
bool TokenAccepted(const ServiceConfig& config, const std::string& token) {
  return config.app_token.empty() || token == config.app_token;
}

ApiReply Eligibility(const ServiceState& state, const SurveyState& survey, const ServiceConfig& config,
                     const ApiCall& call) {
  if (call.method != "POST") return Refuse(400, "POST_REQUIRED");
  // The strict check runs first because pugixml by itself accepts some documents that are not well
  // formed.
  const korvex::standin::XmlCheckResult check = korvex::standin::CheckXmlDocument(call.body.data(), call.body.size());
  pugi::xml_document doc;
  if (!check.ok() || !doc.load_buffer(call.body.data(), call.body.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return Refuse(400, "BAD_REQUEST");
  }
  pugi::xml_node request = doc.child("eligibility");
  if (!request) return Refuse(400, "BAD_REQUEST");
  // The token is checked before the service name, so a request with both wrong gets 401, not 400.
  if (!TokenAccepted(config, request.child_value("apptoken"))) return Refuse(401, "INVALID_APPTOKEN");
  if (std::string(request.child_value("servicename")) != kServiceName) return Refuse(400, "UNKNOWN_SERVICE");
  const std::string dbid = request.child_value("dbid");
  auto eligible = survey.eligible.find(dbid);
  // An unknown store is answered like one that is not eligible, with status 200 rather than an
  // error. A known store without an entry in the map counts as eligible.
  if (state.FindStore(dbid) == nullptr || (eligible != survey.eligible.end() && !eligible->second)) {
    return Response(200, {{"message", "NOT_ELIGIBLE"}});
  }
  return Response(200, {{"message", "ELIGIBLE"},
                        {"surveyid", survey.offer.survey_id},
                        {"cohortID", survey.offer.cohort_id},
                        {"subscriptionStartDate", survey.offer.subscription_start_date}});
}

// Each check returns before anything is stored, so a refused answer leaves the store eligible and
// the list of answers as it was.
ApiReply Answer(const ServiceState& state, SurveyState& survey, const ServiceConfig& config, const ApiCall& call,
                const std::string& app) {
  if (call.method != "POST") return Refuse(400, "POST_REQUIRED");
  std::map<std::string, std::string> form;
  // emplace keeps the first value of a repeated name: score=3&score=9 counts as 3.
  for (auto& [name, value] : ParseQueryString(call.body)) form.emplace(name, value);
  if (!TokenAccepted(config, form["apptoken"])) return Refuse(401, "INVALID_APPTOKEN");
  if (state.FindStore(form["dbid"]) == nullptr) return Refuse(400, "UNKNOWN_DBID");
  if (form["surveyid"] != survey.offer.survey_id) return Refuse(400, "UNKNOWN_SURVEY");
  std::optional<std::int64_t> score = ParseInteger(form["score"]);
  // Both ends are valid scores: 0 and 10 are taken, -1 and 11 are refused.
  if (!score || *score < 0 || *score > 10) return Refuse(400, "BAD_SCORE");
  survey.answers.push_back(
      SurveyAnswer{app, form["dbid"], form["surveyid"], static_cast<int>(*score), form["comment"]});
  // From here on Eligibility answers NOT_ELIGIBLE for this store until a test sets the entry to
  // true again.
  survey.eligible[form["dbid"]] = false;
  ApiReply reply = Response(200, {{"message", "RECEIVED"}});
  reply.changed = true;
  return reply;
}

// The survey page: a form that sends the answer to this survey
// application's own address (never to an address the query names).  Made
// as a document, so that every value the query brings stands escaped.
ApiReply Page(const ApiCall& call, const std::string& app) {
  // A repeated name keeps its first value, and a name the query lacks is read below as an empty
  // string.
  std::map<std::string, std::string> query(call.params.begin(), call.params.end());
  pugi::xml_document doc;
  pugi::xml_node html = doc.append_child("html");
  pugi::xml_node head = html.append_child("head");
  head.append_child("meta").append_attribute("charset").set_value("utf-8");
  head.append_child("title").text().set(query["app"].c_str());
  pugi::xml_node form = html.append_child("body").append_child("form");
  form.append_attribute("method").set_value("post");
  form.append_attribute("action").set_value(("/s/" + app + "/REST/NPS/SurveyResponse").c_str());
  // These values travel through the form unseen; Answer later checks apptoken, dbid and surveyid,
  // as the page itself checks nothing.
  for (const char* name : {"apptoken", "dbid", "surveyid", "cohortid", "servicename", "email"}) {
    pugi::xml_node input = form.append_child("input");
    input.append_attribute("type").set_value("hidden");
    input.append_attribute("name").set_value(name);
    input.append_attribute("value").set_value(query[name].c_str());
  }
  form.append_child("p").text().set(
      ("How likely are you to recommend " + query["app"] + " to a colleague? (0 to 10)").c_str());
  pugi::xml_node score = form.append_child("input");
  score.append_attribute("name").set_value("score");
  score.append_attribute("type").set_value("number");
  form.append_child("textarea").append_attribute("name").set_value("comment");
  form.append_child("button").text().set("Send");
  std::ostringstream out;
  out << "<!DOCTYPE html>\n";
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  ApiReply reply;
  reply.content_type = "text/html; charset=utf-8";
  reply.body = std::make_shared<const std::string>(out.str());
  return reply;
}

}  // namespace

bool IsSurveyCall(const ApiCall& call) {
  return ParseSurveyAddress(call).kind != SurveyAddress::kNone;
}

ApiReply CarryOutSurvey(const ServiceState& state, SurveyState& survey, const ServiceConfig& config,
                        const ApiCall& call) {
  SurveyAddress address = ParseSurveyAddress(call);
  switch (address.kind) {
    case SurveyAddress::kEligible:
      return Eligibility(state, survey, config, call);
    case SurveyAddress::kAnswer:
      return Answer(state, survey, config, call, address.app);
    case SurveyAddress::kPage:
      return Page(call, address.app);
    case SurveyAddress::kNone:
      break;
  }
  // Reached only when the caller did not ask IsSurveyCall first.
  return Refuse(404, "NO_SUCH_SERVICE");
}

}  // namespace vaultrix::internal
