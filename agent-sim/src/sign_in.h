#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "catalog.h"
#include "guarded.h"
#include "json_util.h"
#include "log_book.h"
#include "result.h"
#include "service_config.h"
#include "sim_clock.h"

namespace velumo::sim {

struct DeviceFlow {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  double expires_at = kNever;  // simulated time
  double approve_at = kNever;  // simulated time
};

struct AuthState {
  bool authenticated = false;
  std::optional<std::string> email;
  std::optional<std::string> hospital_id;
  std::optional<std::string> expires_at;
  std::string device_status = "IDLE";
  std::optional<DeviceFlow> flow;
};

// The workstation's sign-in to the cloud and the device flow that grants it. Thread-safe.
// Signing in releases series that wait for it; that is the pipeline's part, so the calls that
// can sign in say so and the caller tells the pipeline.
class SignIn {
 public:
  SignIn(ConfigStore& config, Guarded<Rng>& rng, const SimClock& clock, LogBook& log)
      : config_(config), rng_(rng), clock_(clock), log_(log) {}

  void replace(AuthState state);
  bool authenticated() const;

  // The simulated time of the flow's next event (approval or expiry), or kNever.
  double next_event() const;
  // Runs the flow's events due at `t`; true when that signed the workstation in.
  bool on_time(double t);

  Json status() const;         // GET /auth/status
  Json device_status() const;  // GET /auth/device/status
  // POST /auth/device/start: the reply, or a conflict when the configuration names no usable
  // identity provider.
  Result<Json> start_device_flow();
  void logout();
  // POST /sim/approve: signs in at once; a conflict when no flow is pending.
  Result<void> approve();
  // POST /sim/auth: sets exactly the members given; true when that signed the workstation in.
  Result<bool> put(const Json& body);

 private:
  void sign_in_locked(const std::string& how);

  ConfigStore& config_;
  Guarded<Rng>& rng_;
  const SimClock& clock_;
  LogBook& log_;
  mutable std::mutex mutex_;
  AuthState state_;
};

}  // namespace velumo::sim
