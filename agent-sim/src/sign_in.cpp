/*
 * Keeps one sign-in state behind a mutex and takes it through a simulated device flow. Starting a
 * flow stores a code, an address and two due times on the simulated clock; next_event reports the
 * earlier one and on_time acts on it, while approve takes the same step at once. Both end in
 * sign_in_locked, which expects the mutex to be held already, fills in the simulated account and
 * drops the flow. A body given to put is checked first and then applied member by member.
 */
#include "sign_in.h"

#include <algorithm>
#include <cctype>

#include "body_checks.h"
#include "clock_util.h"
#include "defaults.h"
#include "pipeline_rules.h"

namespace velumo::sim {

namespace {

Json opt(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Keeps the address built from it free of a double slash: "host//" becomes "host". Text made of
// slashes alone ends up empty.
std::string trim_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Percent-encodes everything but the unreserved characters, for a path segment or a query value
// built from configuration text.
std::string encode_component(const std::string& in) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned char because std::isalnum is undefined for negative values and the
  // table lookups need 0 to 255. "a/b" gives "a%2Fb": 0x2F splits into 2 and 15, the digits '2'
  // and 'F'.
  for (const unsigned char c : in) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

Result<void> check_put(const Json& body) {
  if (!body.is_object()) return invalid("body must be a JSON object");
  if (auto r = only_members(
          body, "body", {"authenticated", "email", "hospital_id", "expires_at", "device_status"});
      !r) {
    return r;
  }
  if (auto r = bool_member(body, "body", "authenticated"); !r) return r;
  for (const char* key : {"email", "hospital_id", "expires_at"}) {
    // Null is meant to pass for these three, and put stores it as an empty optional; device_status
    // is a plain string there and has no such value.
    if (auto r = string_member(body, "body", key, true); !r) return r;
  }
  return string_member(body, "body", "device_status", false);
}

}  // namespace

void SignIn::replace(AuthState state) {
  std::scoped_lock lock(mutex_);
  state_ = std::move(state);
}

bool SignIn::authenticated() const {
  std::scoped_lock lock(mutex_);
  return state_.authenticated;
}

double SignIn::next_event() const {
  std::scoped_lock lock(mutex_);
  // With no flow open, kNever tells the caller that there is nothing to wait for here.
  if (!state_.flow) return kNever;
  return std::min(state_.flow->approve_at, state_.flow->expires_at);
}

bool SignIn::on_time(double t) {
  std::scoped_lock lock(mutex_);
  if (!state_.flow) return false;
  // Approval is tested before expiry, so a flow with both due by `t` signs in.
  if (state_.flow->approve_at <= t) {
    sign_in_locked("the sign-in was approved in the browser");
    return true;
  }
  if (state_.flow->expires_at <= t) {
    // Dropping the flow makes next_event return kNever; left in place, its past expiry would be
    // reported again and again.
    state_.flow.reset();
    state_.device_status = "EXPIRED";
    log_.add("WARN", kAuth, "Device sign-in expired before it was approved");
  }
  return false;
}

void SignIn::sign_in_locked(const std::string& how) {
  // One reading of the wall clock serves both the session's end and the log line. That end is wall
  // time, unlike the flow's own times, which are simulated.
  const std::int64_t now = wall_now_us();
  state_.authenticated = true;
  state_.email = simulated_account().email;
  state_.hospital_id = simulated_account().hospital_id;
  state_.expires_at = iso_timestamp(now + kSessionLifetimeSecs * kMicrosPerSecond, 0);
  state_.device_status = "AUTHORIZED";
  state_.flow.reset();
  log_.add_at(now, "INFO", kAuth,
              "Signed in as " + *state_.email + " (hospital " + *state_.hospital_id + "): " + how);
}

Json SignIn::status() const {
  std::scoped_lock lock(mutex_);
  Json j;
  j["authenticated"] = state_.authenticated;
  j["email"] = opt(state_.email);
  j["hospital_id"] = opt(state_.hospital_id);
  j["expires_at"] = opt(state_.expires_at);
  return j;
}

Json SignIn::device_status() const {
  std::scoped_lock lock(mutex_);
  Json j;
  j["status"] = state_.device_status;
  // A flow whose expiry is kNever has no countdown, so expires_in is left out. Otherwise the
  // seconds left are cut to a whole number, 12.9 giving 12, and held at 0 once the clock has
  // passed the expiry.
  if (const auto& flow = state_.flow; flow && flow->expires_at != kNever) {
    j["expires_in"] = static_cast<std::int64_t>(std::max(0.0, flow->expires_at - clock_.now()));
  }
  return j;
}

Result<Json> SignIn::start_device_flow() {
  // The configuration is read and judged before mutex_ is taken, so a conflict leaves a flow that
  // is already open untouched.
  const Json config = config_.get();
  const Json& auth = config["auth"];
  const std::string base = trim_trailing_slashes(auth.value("keycloak_url", std::string()));
  const std::string realm = auth.value("realm", std::string());
  if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0) {
    return Error{ErrorKind::conflict,
                 "Cannot start sign-in: auth.keycloak_url is not an http(s) address"};
  }
  if (realm.empty()) return Error{ErrorKind::conflict, "Cannot start sign-in: auth.realm is empty"};

  std::scoped_lock lock(mutex_);
  static constexpr char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ";  // RFC 8628's unambiguous set
  std::string code;
  {
    // The generator is locked just for the eight draws. Indexes 0 to 19 cover the twenty letters,
    // and the hyphen goes in before the fifth, giving the form BCDF-GHJK.
    auto rng = rng_.lock();
    for (int i = 0; i < 8; ++i) {
      if (i == 4) code += '-';
      code += kLetters[rng->between(0, 19)];
    }
  }
  DeviceFlow flow;
  flow.user_code = code;
  // The realm is operator text: encoded so it stays one path segment of the address.
  flow.verification_uri = base + "/realms/" + encode_component(realm) + "/device";
  flow.verification_uri_complete = flow.verification_uri + "?user_code=" + encode_component(code);
  const double now = clock_.now();
  flow.expires_at = now + kDeviceCodeLifetimeSecs;
  flow.approve_at = now + kApproveDelaySecs;
  // A second start replaces an open flow, so the earlier code and its due times are gone.
  state_.flow = flow;
  state_.device_status = "PENDING";
  log_.add("INFO", kAuth,
           "Device sign-in started; waiting for approval at " + flow.verification_uri);
  Json j;
  j["user_code"] = flow.user_code;
  j["verification_uri"] = flow.verification_uri;
  j["verification_uri_complete"] = flow.verification_uri_complete;
  j["expires_in"] = kDeviceCodeLifetimeSecs;
  j["interval"] = kDevicePollIntervalSecs;
  return j;
}

void SignIn::logout() {
  std::scoped_lock lock(mutex_);
  state_.authenticated = false;
  state_.email.reset();
  state_.hospital_id.reset();
  state_.expires_at.reset();
  // Without this, an approval still scheduled would sign the workstation in again after the
  // logout.
  state_.flow.reset();
  state_.device_status = "IDLE";
  log_.add("INFO", kAuth, "Signed out; uploads wait for the next sign-in");
}

Result<void> SignIn::approve() {
  std::scoped_lock lock(mutex_);
  // Both are tested because put can set PENDING without opening a flow.
  if (!state_.flow || state_.device_status != "PENDING") {
    return Error{ErrorKind::conflict, "No device sign-in is pending"};
  }
  sign_in_locked("approved through /sim/approve");
  return {};
}

Result<bool> SignIn::put(const Json& body) {
  // Checking before the lock and the first assignment means that a refused body changes nothing.
  if (auto checked = check_put(body); !checked) return checked.error();
  std::scoped_lock lock(mutex_);
  // Each member is set as given, nothing implied: a test may want a signed-in status without
  // an e-mail, or a signed-out one that still names one.
  const bool was = state_.authenticated;
  if (body.contains("authenticated")) state_.authenticated = body["authenticated"].get<bool>();
  if (body.contains("email")) state_.email = text_or_null(body["email"]);
  if (body.contains("hospital_id")) state_.hospital_id = text_or_null(body["hospital_id"]);
  if (body.contains("expires_at")) state_.expires_at = text_or_null(body["expires_at"]);
  if (body.contains("device_status")) {
    state_.device_status = body["device_status"].get<std::string>();
    // Any status but PENDING ends the flow, so its approval or expiry can't later overwrite the
    // status set here.
    if (state_.device_status != "PENDING") state_.flow.reset();
  }
  // True just for the step from signed out to signed in; setting true twice reports it once.
  return state_.authenticated && !was;
}

}  // namespace velumo::sim
