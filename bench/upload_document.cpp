// The upload of a new 50 MB document: AttachmentRecord's save of a new
// online record, as the Doc Center runs it (the multipart body written to a
// body file, streamed by the host's internet client over HTTPS, the reply
// read), against bare libcurl posting the same bytes from a file to the
// same server (the host's options and buffer sizes, the file read through a
// read callback, the reply written to files).  With --base64 the module
// runs in file mode (the document as base64 in the XML body file) and the
// baseline posts that body.
//
// The server runs in a child process, so that the memory figures are the
// client's alone: besides the times, the peak resident memory that one
// save adds is printed for a 5 MB and a 50 MB document; a body streamed
// and never held whole adds the same for both.  Each round's record is
// deleted again outside the measured time.  Rounds alternate; prints the
// minimum and median of the per-round ratio of the times; the goal is at
// most 1.5.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "bench/support/benchsupport.h"
#include "host/sim.h"
#include "online/docmanconstants.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentrecord.h"

namespace {

constexpr std::size_t kLarge = 50u * 1024 * 1024;
constexpr std::size_t kSmall = 5u * 1024 * 1024;
constexpr int kWarmup = 1;
constexpr int kRounds = 9;
constexpr double kGoal = 1.5;
constexpr char kUserAgent[] = "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)";

// What the server child tells the parent.
struct Served {
  int port = 0;
  std::string dbid, ticket;
};

// Starts the test server in a child process; its certificate goes to
// `folder`.  Returns the child's id (0 on failure).
pid_t StartServerChild(const std::filesystem::path& folder, Served& served) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return 0;
  pid_t child = ::fork();
  if (child < 0) return 0;
  if (child == 0) {
    ::close(pipeFds[0]);
    kxbench::HttpsServer https;
    std::string error;
    std::string line = "0\n";
    if (https.Start(folder, &error)) {
      line = std::to_string(https.server().Port()) + " " + https.dbid() + " " + https.ticket() + "\n";
    }
    if (::write(pipeFds[1], line.data(), line.size()) < 0) _exit(1);
    ::close(pipeFds[1]);
    for (;;) ::pause();
  }
  ::close(pipeFds[1]);
  std::string line;
  char c;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipeFds[0]);
  std::sscanf(line.c_str(), "%d", &served.port);
  std::size_t a = line.find(' ');
  std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  if (served.port == 0 || b == std::string::npos) {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return 0;
  }
  served.dbid = line.substr(a + 1, b - a - 1);
  served.ticket = line.substr(b + 1);
  return child;
}

bool WriteRandomFile(const std::filesystem::path& path, std::size_t size) {
  std::mt19937_64 random(7);
  std::ofstream out(path, std::ios::binary);
  std::string piece(1 << 20, '\0');
  for (std::size_t done = 0; done < size; done += piece.size()) {
    for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
      const std::uint64_t r = random();
      std::memcpy(&piece[i], &r, 8);
    }
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
  }
  return static_cast<bool>(out);
}

// Saves a new record of `file`; its record id, empty on failure.
std::string ModuleSave(const std::filesystem::path& file) {
  AttachmentRecord record;
  record.SetFileName(file.c_str());
  record.SetTitle("Bench document");
  record.SetKXUserName("Admin");
  if (record.PersistWithoutContext(false) != S_OK) return std::string();
  return record.GetRecordID().c_str();
}

bool ModuleDelete(const std::string& rid) {
  AttachmentRecord record;
  record.SetRecordID(rid.c_str());
  record.SetIsToBeDeleted(1);
  return record.PersistWithoutContext(false) == S_OK;
}

class Baseline {
 public:
  Baseline(const kxbench::Curl& curl, std::filesystem::path replies) : m_curl(curl), m_replies(std::move(replies)) {}

  // Posts the file at `body` to `url`; the reply's record id, empty on
  // failure.
  std::string Post(const std::string& url, const std::filesystem::path& body, std::uint64_t length,
                   const std::vector<std::string>& headers) {
    FILE* in = std::fopen(body.c_str(), "rb");
    if (in == nullptr) return std::string();
    kxbench::ReplyFiles files(m_replies);
    CURL* easy = m_curl.NewHandle(url);
    curl_slist* lines = kxbench::Curl::HeaderLines(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Baseline::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, in);
    files.Attach(easy);
    const CURLcode code = files.ok() ? curl_easy_perform(easy) : CURLE_WRITE_ERROR;
    curl_easy_cleanup(easy);
    curl_slist_free_all(lines);
    std::fclose(in);
    if (!files.Close() || code != CURLE_OK) return std::string();
    const std::string reply = kxbench::ReadFile(files.reply_path());
    const std::size_t begin = reply.find("<rid>");
    const std::size_t end = reply.find("</rid>");
    if (reply.find("<errcode>0</errcode>") == std::string::npos || begin == std::string::npos) return std::string();
    return reply.substr(begin + 5, end - begin - 5);
  }

 private:
  static size_t Read(char* buffer, size_t size, size_t count, void* user) {
    return std::fread(buffer, 1, size * count, static_cast<FILE*>(user));
  }

  const kxbench::Curl& m_curl;
  std::filesystem::path m_replies;
};

// The XML request body of a new record as the module writes it (without
// the document; in `fileMode` into `bodyFile` with it).
std::string RequestXml(const std::string& ticket, bool fileMode, const std::filesystem::path& document,
                       const std::filesystem::path& bodyFile) {
  const DocManConstants& c = DocManConstants::Get();
  DocManXmlBuilder builder(fileMode ? DocManXmlBuilder::kFileBody : DocManXmlBuilder::kMemoryBody);
  if (fileMode) {
    builder.OpenFile(bodyFile.c_str());
  } else {
    builder.OpenMemory();
  }
  builder.SetTicket(ticket.c_str());
  builder.SetAppToken(DocManUtil::GetAppToken());
  if (fileMode) builder.SetFile(c.FieldDocument, document.c_str());
  builder.SetField(c.FieldDocName, "Bench document");
  for (const Util::TString* name : {&c.FieldDocDescription1, &c.FieldDocDescription2, &c.FieldDocDescription3})
    builder.SetField(*name, "");
  builder.SetField(c.FieldDocKXUserName, "Admin");
  builder.SetField(c.FieldDocKXUserId, "0");
  builder.SetField(c.FieldAccessRoles, DocManPermissionBuckets::GetAllAreasAccessRoles());
  if (fileMode) {
    builder.CloseFile();
    return std::string();
  }
  builder.CloseMemory();
  return builder.GetRequestText().c_str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool base64 = argc > 1 && std::strcmp(argv[1], "--base64") == 0;
  const std::filesystem::path serverFolder =
      std::filesystem::temp_directory_path() / ("kxbench-upload-server-" + std::to_string(::getpid()));
  std::filesystem::create_directories(serverFolder);
  Served served;
  const pid_t server = StartServerChild(serverFolder, served);
  if (server == 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  int status = 1;
  {
    kxbench::ModuleHost host("upload");
    const std::string base = "https://127.0.0.1:" + std::to_string(served.port);
    const std::string fileUrl = base + "/file/" + served.dbid + "/(_dbid_documents)";
    const std::string tableUrl = base + "/db/" + served.dbid + "/(_dbid_documents)";
    std::string error;
    std::filesystem::path caFile;
    for (const auto& entry : std::filesystem::directory_iterator(serverFolder))
      if (entry.path().extension() == ".pem" && entry.path().filename().string().find("key") == std::string::npos)
        caFile = entry.path();
    korvex::sim::SetExtraCaFile(caFile.string());
    const std::string ini = korvex::sim::DebugIniPath();
    korvex::sim::SetSessionIniValue(ini, "debugging", "DocManFileURL", fileUrl);
    korvex::sim::SetSessionIniValue(ini, "debugging", "DocManTableURL", tableUrl);
    if (base64) korvex::sim::SetSessionIniValue(ini, "debugging", "UseDocManMultipartAddRecordRequest", "N");
    DocManUtil::s_ticket = served.ticket.c_str();

    const std::filesystem::path large = host.folder() / "large.pdf";
    const std::filesystem::path small = host.folder() / "small.pdf";
    if (!host.ok() || !WriteRandomFile(large, kLarge) || !WriteRandomFile(small, kSmall)) {
      std::fprintf(stderr, "no documents to upload: %s\n", host.error().c_str());
    } else {
      // The baseline's body: the same bytes, made once, in the host's
      // temporary folder where the module writes its body files.
      const std::filesystem::path body = host.ReplyFolder() / "baseline-body";
      std::uint64_t length = 0;
      std::vector<std::string> headers;
      std::string url;
      if (base64) {
        RequestXml(served.ticket, true, large, body);
        length = std::filesystem::file_size(body);
        headers = {kUserAgent, "VAULTRIX-ACTION: API_AddRecord", "Content-Type: application/xml"};
        url = tableUrl;
      } else {
        AttachmentRecord shape;
        shape.SetFileName(large.c_str());
        Util::TString made, boundary;
        shape.WriteMultipartAddRecordRequest(RequestXml(served.ticket, false, {}, {}).c_str(), made, length, boundary);
        std::filesystem::rename(made.c_str(), body);
        headers = {std::string("Content-Type: multipart/form-data; boundary=") + boundary.c_str()};
        url = fileUrl + "?fid=6&apptoken=" + DocManUtil::GetAppToken().c_str() + "&ticket=" + served.ticket;
      }
      // The memory one save adds to a fresh client, for two sizes, and what
      // building the same body in one block would add.
      std::string memory;
      std::string peaks = "peak memory added by one save:";  // for the summary
      for (const std::filesystem::path* file : {&small, &large}) {
        long peak = 0, before = 0, unused = 0;
        if (!kxbench::ResetResidentPeak()) {
          memory = "  (the peak memory cannot be measured here: /proc/self/clear_refs)\n";
          break;
        }
        kxbench::ResidentMemory(unused, before);
        const std::string saved = ModuleSave(*file);
        kxbench::ResidentMemory(peak, unused);
        ModuleDelete(saved);
        char line[160];
        std::snprintf(line, sizeof line, "  peak resident memory added by one save of %zu MB: %ld KB\n",
                      static_cast<std::size_t>(std::filesystem::file_size(*file) >> 20), peak - before);
        memory += line;
        peaks += std::string(file == &small ? " " : ", ") + std::to_string(std::filesystem::file_size(*file) >> 20) +
                 " MB " + std::to_string(peak - before) + " KB";
      }
      if (!base64 && kxbench::ResetResidentPeak()) {
        long peak = 0, before = 0, unused = 0;
        kxbench::ResidentMemory(unused, before);
        AttachmentRecord whole;
        whole.SetFileName(large.c_str());
        char* block = nullptr;
        unsigned int blockLength = 0;
        Util::TString blockBoundary;
        whole.BuildMultipartAddRecordRequest("<vrxapi/>", block, blockLength, blockBoundary);
        kxbench::ResidentMemory(peak, unused);
        std::free(block);
        char line[160];
        std::snprintf(line, sizeof line, "  (the same body built in one block would add: %ld KB)\n", peak - before);
        memory += line;
      }
      const kxbench::Curl curl(caFile.string());
      Baseline baseline(curl, host.ReplyFolder());

      kxbench::Rounds rounds;
      std::string rid;
      const bool ran = kxbench::Alternate(
          kWarmup, kRounds,
          [&] {
            double seconds = kxbench::Seconds([&] { return !(rid = ModuleSave(large)).empty(); });
            return seconds >= 0 && ModuleDelete(rid) ? seconds : -1;
          },
          [&] {
            double seconds =
                kxbench::Seconds([&] { return !(rid = baseline.Post(url, body, length, headers)).empty(); });
            return seconds >= 0 && ModuleDelete(rid) ? seconds : -1;
          },
          &rounds, &error);
      if (!ran) {
        std::fprintf(stderr, "%s\n", error.c_str());
      } else {
        std::printf("Upload of a new %zu MB document (%s), over HTTPS to a server in another process\n", kLarge >> 20,
                    base64 ? "file mode: base64 in the XML body" : "multipart");
        kxbench::PrintMachine();
        const kxbench::Outcome outcome =
            kxbench::Report(rounds, kxbench::Ratio::kTime, kGoal, "AttachmentRecord::PersistWithoutContext",
                            "bare libcurl posting the same bytes", static_cast<double>(kLarge) / (1 << 20));
        std::printf("%s", memory.c_str());
        kxbench::PrintSummary(
            base64 ? "upload_document --base64: 50 MB upload, file mode" : "upload_document: 50 MB upload, multipart",
            outcome, peaks);
        status = 0;
      }
      std::error_code ec;
      std::filesystem::remove(body, ec);
    }
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(serverFolder, ec);
  return status;
}
