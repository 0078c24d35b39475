#include "tests/testserver/serviceclient.h"

#include <functional>

namespace vtstest {

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string Reply::Text(const char* name) const {
  if (!doc) return std::string();
  pugi::xml_node node = doc->find_node([&](pugi::xml_node n) { return std::string(n.name()) == name; });
  return node.text().get();
}

std::vector<std::map<int, std::string>> Reply::Rows() const {
  std::vector<std::map<int, std::string>> rows;
  if (!doc) return rows;
  pugi::xml_node records = doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "records"; });
  for (pugi::xml_node record : records.children("record")) {
    std::map<int, std::string> row;
    for (pugi::xml_node column : record.children()) {
      if (std::string(column.name()) == "update_id") {
        row[0] = column.text().get();
        continue;
      }
      const int id = column.attribute("id").as_int();
      for (pugi::xml_node part : column.children()) {
        if (part.type() == pugi::node_pcdata) row[id] += part.value();
      }
      if (column.child("url")) row[-6] = column.child("url").text().get();
      if (column.child("size")) row[-7] = column.child("size").text().get();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> Reply::Rids() const {
  std::vector<std::string> rids;
  for (auto& row : Rows()) rids.push_back(row[3]);
  return rids;
}

std::string Envelope(const std::vector<std::pair<std::string, std::string>>& elements, const std::string& raw) {
  std::string body = "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n";
  for (const auto& [name, value] : elements) body += "  <" + name + ">" + Escape(value) + "</" + name + ">\r\n";
  body += raw;
  body += "</vrxapi>\r\n";
  return body;
}

std::string FieldElement(const std::string& name, const std::string& value) {
  return "  <field name=\"" + Escape(name) + "\">" + Escape(value) + "</field>\r\n";
}

std::string MultipartBody(const std::string& boundary, const std::string& xml, const std::string& file_name,
                          const std::string& bytes) {
  std::string body = "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"vrxapi\"\r\n";
  body += "Content-Type: application/xml\r\n\r\n";
  body += xml;
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"filename\"; filename=\"" + file_name + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += bytes;
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

Client::Client(const std::string& base_url, const std::filesystem::path& ca_file) : m_client(base_url) {
  if (!ca_file.empty()) m_client.set_ca_cert_path(ca_file.string().c_str());
  m_client.enable_server_certificate_verification(true);
  m_client.set_read_timeout(20, 0);
}

Reply Client::Post(const std::string& target, const std::string& action, const std::string& body,
                   const std::string& content_type) {
  httplib::Headers headers;
  if (!action.empty()) headers.emplace("VAULTRIX-ACTION", action);
  return Read(m_client.Post(target.c_str(), headers, body, content_type.c_str()));
}

Reply Client::Get(const std::string& target) {
  return Read(m_client.Get(target.c_str()));
}

Reply Client::Read(const httplib::Result& result) {
  Reply reply;
  reply.error = result.error();
  if (!result) return reply;
  reply.transferred = true;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  auto doc = std::make_shared<pugi::xml_document>();
  if (doc->load_buffer(reply.body.data(), reply.body.size())) {
    reply.doc = doc;
    pugi::xml_node code = doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "errcode"; });
    if (code) reply.errcode = code.text().as_int(-1);
  }
  return reply;
}

}  // namespace vtstest
