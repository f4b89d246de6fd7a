// The status page and health report are not built yet: 404.
#include "core/front_door.h"
#include "core/handlers.h"

namespace havrel {

void statusPage(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }
void health(App&, const HttpRequest&, HttpResponse& res) { writeError(res, 404, "Not found"); }

}  // namespace havrel
