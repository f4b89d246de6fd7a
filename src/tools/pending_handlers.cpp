// Tool routes not built yet answer 404.
#include "core/front_door.h"
#include "core/handlers.h"

namespace havrel {

// Each of these handlers ignores the app and the request, reads no body, and answers 404 with "Not
// found".
void listTools(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }
void runDirectTool(App&, const HttpRequest&, HttpResponse& res, const std::string&) { writeError(res, 404, "Not found"); }
void approveTool(App&, const HttpRequest&, HttpResponse& res, const std::string&) { writeError(res, 404, "Not found"); }
void setPermission(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }

}  // namespace havrel
