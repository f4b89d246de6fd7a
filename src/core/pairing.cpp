#include "core/pairing.h"

#include "core/front_door.h"
#include "core/handlers.h"
#include "core/tokens.h"

namespace havrel {

void pairStart(App& app, const HttpRequest&, HttpResponse& res) {
  auto token = randomToken();
  if (!token) return writeError(res, 500, token.error().message);
  {
    std::lock_guard lock(app.mu);
    app.config.TrustedTokens = {hashToken(app.config.Secret, *token)};
    // A failed save keeps the new token valid in memory; the answer is the same.
    (void)saveConfigLocked(app);
  }
  writeJSON(res, 200,
            JsonMap{{"token", *token},
                    {"expiresInSeconds", 0},
                    {"note", "Localhost pairing token created. Store it in this browser only."}});
}

void requireAuth(App& app, const HttpRequest& req, HttpResponse& res, const std::function<void()>& next) {
  std::string authorization = req.header("Authorization");
  std::string token = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
  if (token.empty()) token = req.queryValue("token");
  // The secret never changes after start, so the digest needs no lock.
  std::string digest = hashToken(app.config.Secret, token);
  bool paired = false;
  {
    std::lock_guard lock(app.mu);
    for (const auto& trusted : app.config.TrustedTokens)
      if (trusted == digest) paired = true;
  }
  if (!paired) return writeError(res, 401, "Pair with the local runner first.");
  next();
}

}  // namespace havrel
