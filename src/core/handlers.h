#pragma once
// The endpoint handlers that route dispatches to. Each module implements its
// own; route owns only the guards, the emergency stop and the uninstall
// acknowledgement.
#include <string>

#include "core/app.h"
#include "core/http.h"

namespace havrel {

void statusPage(App& app, const HttpRequest& req, HttpResponse& res);
void health(App& app, const HttpRequest& req, HttpResponse& res);
void repairBridge(App& app, const HttpRequest& req, HttpResponse& res);
void quitBridge(App& app, const HttpRequest& req, HttpResponse& res);
void pairStart(App& app, const HttpRequest& req, HttpResponse& res);
void listTools(App& app, const HttpRequest& req, HttpResponse& res);
void runDirectTool(App& app, const HttpRequest& req, HttpResponse& res, const std::string& name);
void approveTool(App& app, const HttpRequest& req, HttpResponse& res, const std::string& requestId);
void setPermission(App& app, const HttpRequest& req, HttpResponse& res);
void chat(App& app, const HttpRequest& req, HttpResponse& res);
void events(App& app, const HttpRequest& req, HttpResponse& res, const std::string& sessionId);

}  // namespace havrel
