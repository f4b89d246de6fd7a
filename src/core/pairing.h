#pragma once
// Pairing: a page receives a bearer token once; only its keyed digest is kept.
#include <functional>

#include "core/app.h"
#include "core/http.h"

namespace havrel {

// Runs next when the request carries a paired token ("Authorization: Bearer
// <token>", else the "token" query parameter); otherwise answers 401.
void requireAuth(App& app, const HttpRequest& req, HttpResponse& res, const std::function<void()>& next);

}  // namespace havrel
