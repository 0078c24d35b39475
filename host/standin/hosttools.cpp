// HostToolsLib's paths and dates.
#include <cstdio>
#include <cstring>

#include "host/hosttoolslib.h"

namespace {

void CopyCut(char* buffer, const char* text, std::size_t length) {
  if (buffer == nullptr) return;
  if (length >= MAX_PATH) length = MAX_PATH - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

}  // namespace

void GlueSplitIntoPathAndFilename(const char* path, char* folder, char* fileName) {
  if (path == nullptr) path = "";
  const char* slash = std::strrchr(path, '/');
  std::size_t folderLength = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  CopyCut(folder, path, folderLength);
  CopyCut(fileName, path + folderLength, std::strlen(path + folderLength));
}

char* FormatDate(char* buffer, DateType32 date, DateFormatTag /*tag*/) {
  if (buffer == nullptr) return buffer;
  buffer[0] = 0;
  if (date.IsZero()) return buffer;
  int year = 0, month = 0, day = 0;
  date.GetYMD(year, month, day);
  std::snprintf(buffer, kFormatDateBufferSize, "%02d/%02d/%04d", month, day, year);
  return buffer;
}

Util::TString DateToString(DateType32 date, int yearFormat) {
  Util::TString text;
  if (date.IsZero()) return text;
  int year = 0, month = 0, day = 0;
  date.GetYMD(year, month, day);
  if (yearFormat == 2) {
    text.Format("%02d/%02d/%04d", month, day, year);
  } else {
    text.Format("%02d/%02d/%02d", month, day, year % 100);
  }
  return text;
}

std::int32_t GetKaleoColor(int /*scheme*/, int part) {
  // The headers of forms are a pale blue; every other part is white.
  return part == -3 ? 0x00F5E6D2 : 0x00FFFFFF;
}
