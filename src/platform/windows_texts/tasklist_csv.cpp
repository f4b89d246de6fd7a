#include "platform/windows_texts/tasklist_csv.h"

#include <charconv>

#include "core/args.h"

namespace havrel::platform {

Result<std::vector<std::vector<std::string>>> parseCsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  size_t pos = 0;
  int line = 1;
  while (pos < text.size()) {
    const int recordLine = line;
    // A blank line (LF or CR LF alone) is no record.
    if (text[pos] == '\n' || (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] == '\n'))) {
      pos += text[pos] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    std::vector<std::string> fields;
    std::string field;
    while (true) {
      if (pos < text.size() && text[pos] == '"') {
        ++pos;
        bool closed = false;
        while (pos < text.size()) {
          char c = text[pos++];
          if (c == '"') {
            if (pos < text.size() && text[pos] == '"') {
              field += '"';
              ++pos;
              continue;
            }
            closed = true;
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        bool atEnd = pos >= text.size() || text[pos] == ',' || text[pos] == '\n' ||
                     (text[pos] == '\r' && (pos + 1 >= text.size() || text[pos + 1] == '\n'));
        if (!closed || !atEnd)
          return fail("parse error on line " + std::to_string(line) + ": extraneous or missing \" in quoted-field");
      } else {
        while (pos < text.size() && text[pos] != ',' && text[pos] != '\n') {
          if (text[pos] == '"') return fail("parse error on line " + std::to_string(line) + ": bare \" in non-quoted-field");
          field += text[pos++];
        }
        if (!field.empty() && field.back() == '\r' && (pos >= text.size() || text[pos] == '\n')) field.pop_back();
      }
      if (pos < text.size() && text[pos] == '\r') ++pos;
      fields.push_back(std::move(field));
      field.clear();
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < text.size()) {  // the line feed ending the record
        ++pos;
        ++line;
      }
      break;
    }
    if (!records.empty() && fields.size() != records.front().size())
      return fail("record on line " + std::to_string(recordLine) + ": wrong number of fields");
    records.push_back(std::move(fields));
  }
  return records;
}

std::vector<int> processIdsNamed(const std::vector<std::vector<std::string>>& records, std::string_view imageName,
                                 int ownPid) {
  std::vector<int> ids;
  const std::string wanted = asciiLower(imageName);
  for (const auto& record : records) {
    if (record.size() < 2) continue;
    if (asciiLower(trimSpace(record[0])) != wanted) continue;
    std::string_view idText = trimSpace(record[1]);
    if (!idText.empty() && idText.front() == '+') idText.remove_prefix(1);
    int id = 0;
    auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (ec != std::errc() || end != idText.data() + idText.size() || idText.empty()) continue;
    if (id <= 0 || id == ownPid) continue;
    ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> tasklistArgv(const std::string& imageName) {
  return {"tasklist", "/FI", "IMAGENAME eq " + imageName, "/FO", "CSV", "/NH"};
}

std::vector<std::string> taskkillArgv(int pid) { return {"taskkill", "/PID", std::to_string(pid), "/F"}; }

}  // namespace havrel::platform
