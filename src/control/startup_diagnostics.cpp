/*
 * Writes the data folder's startup log and startup error page, creating the folder first. Every
 * failure is ignored except the page write, whose outcome decides whether its path or empty text
 * is returned.
 */
#include "control/startup_diagnostics.h"

#include "control/template.h"
#include "core/time_text.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/plain_text.h"

namespace havrel {

namespace resources {
extern const std::string_view startup_error_html;
}

void writeStartupLog(const std::string& dataDir, const std::string& message) {
  // A blank or whitespace-only dataDir writes nothing, not even the folder.
  if (trimSpace(dataDir).empty()) return;
  (void)platform::makeFolders(dataDir, platform::Access::Shared);
  (void)platform::appendToFile(platform::joinPath(dataDir, "bridge-startup.log"), nowISO() + " " + message + "\n",
                               platform::Access::Shared);
}

std::string writeStartupErrorPage(const std::string& dataDir, const std::string& statusURL, const Error& startupErr) {
  (void)platform::makeFolders(dataDir, platform::Access::Shared);
  std::string page = fillTemplate(resources::startup_error_html,
                                  {htmlEscape(startupErr.message), htmlEscape(statusURL), htmlEscape(statusURL)});
  std::string path = platform::joinPath(dataDir, "bridge-startup-error.html");
  if (!platform::writeWholeFile(path, page, platform::Access::Shared)) return {};
  return path;
}

}  // namespace havrel
