#pragma once
// The start-up sequence after the state record exists: log, bind, finish
// interrupted transactions, banner, control window, serve.
#include <functional>
#include <memory>

#include "core/app.h"
#include "core/http_server.h"

namespace havrel {

// Binds app.host:app.port and serves. Returns the exit code of a failed
// start or a failed serve (1). onListening, when set, sees the listener once
// bound (tests use it to learn the port and to stop serving).
int runBridge(App& app, const std::function<void(const std::shared_ptr<HttpListener>&)>& onListening = {});

}  // namespace havrel
