// The parsers of outside input the stand-in owns: request targets, origins, Host headers,
// the command line and the configuration document.
#include <gtest/gtest.h>

#include "json_util.h"
#include "options.h"
#include "origin_policy.h"
#include "request_target.h"
#include "service_config.h"
#include "token.h"

namespace velumo::sim {
namespace {

// The target is cut at "/", "?" and "&" first and each piece is decoded afterwards. So %2F becomes
// a slash inside the second segment instead of starting a third, and %26 becomes part of q's value
// instead of starting another parameter.
TEST(RequestTarget, SplitsBeforeDecodingSoEncodedSlashesStayInTheirSegment) {
  const auto parsed = parse_target("/series/1.2.3%2F4%20x%25?state=UPLOAD_FAILED&limit=200&q=a+b%26c");
  ASSERT_TRUE(parsed.ok());
  const auto& t = *parsed;
  EXPECT_EQ(t.segments, (std::vector<std::string>{"series", "1.2.3/4 x%"}));
  EXPECT_EQ(t.param("state"), "UPLOAD_FAILED");
  EXPECT_EQ(t.param("limit"), "200");
  EXPECT_EQ(t.param("q"), "a b&c");  // "+" is a blank in the query only
  // An absent parameter gives an empty optional, which a caller can tell apart from a parameter
  // with an empty value.
  EXPECT_EQ(t.param("missing"), std::nullopt);
}

TEST(RequestTarget, PlusInThePathStaysAPlus) {
  const auto t = parse_target("/series/a+b").value();
  EXPECT_EQ(t.segments[1], "a+b");
}

TEST(RequestTarget, RefusesMalformedTargets) {
  // A target must begin with "/", so the empty, relative and absolute forms fail. Each "%" needs
  // two hex digits after it, in the query as well as in the path.
  for (const char* raw : {"", "series", "http://127.0.0.1/health", "/series/%", "/series/%2",
                          "/series/%zz", "/series?state=%G1"}) {
    EXPECT_FALSE(parse_target(raw).ok()) << raw;
  }
}

TEST(OriginPolicy, NormalisesValidOriginsAndRefusesEverythingElse) {
  // An expected nullopt means refusal. Accepted origins come back with scheme and host in lower
  // case. A lone trailing slash already counts as a path and is refused, and so are ports 0 and
  // 70000.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://127.0.0.1:5173", "http://127.0.0.1:5173"},
      {"HTTPS://Example.ORG", "https://example.org"},
      {"velumo://localhost", "velumo://localhost"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"*", std::nullopt},
      {"null", std::nullopt},
      {"http://", std::nullopt},
      {"http://example.org/", std::nullopt},
      {"http://example.org/path", std::nullopt},
      {"http://user@example.org", std::nullopt},
      {"http://*.example.org", std::nullopt},
      {"http://example.org:0", std::nullopt},
      {"http://example.org:70000", std::nullopt},
      {"http://example.org:80x", std::nullopt},
      {"example.org", std::nullopt},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(normalise_origin(given), expected) << given;
}

TEST(OriginPolicy, AllowsTheBuiltInOriginsAndTheExtraOnesOnly) {
  const OriginPolicy policy({"http://127.0.0.1:5173"});
  for (const char* origin : {"velumo://localhost", "http://127.0.0.1:1420", "http://localhost:1420",
                             "http://127.0.0.1:5173"}) {
    EXPECT_TRUE(policy.allows(origin)) << origin;
  }
  // Scheme, host and port must all match: the first two differ from a built-in origin only in port
  // or scheme. The last but one begins with a whole built-in origin, so comparing prefixes would
  // let it through.
  for (const char* origin : {"http://127.0.0.1:1421", "https://127.0.0.1:1420", "null", "*",
                             "http://evil.example", "velumo://localhost.evil.example", ""}) {
    EXPECT_FALSE(policy.allows(origin)) << origin;
  }
}

TEST(HostHeader, OnlyTheLoopbackNamesWithTheListeningPort) {
  EXPECT_TRUE(host_header_allowed("127.0.0.1:19400", 19400));
  EXPECT_TRUE(host_header_allowed("localhost:19400", 19400));
  EXPECT_TRUE(host_header_allowed("LocalHost:19400", 19400));
  // The port is required, and "194000" begins with the right one, so it has to be compared whole.
  // The IPv6 loopback address is refused too.
  for (const char* host : {"127.0.0.1", "localhost", "127.0.0.1:19401", "evil.example:19400",
                           "127.0.0.1.evil.example:19400", "0.0.0.0:19400", "[::1]:19400",
                           ":19400", "", "127.0.0.1:194000"}) {
    EXPECT_FALSE(host_header_allowed(host, 19400)) << host;
  }
}

TEST(CommandLine, DefaultsAndEveryOption) {
  auto parsed = parse_options({});
  ASSERT_TRUE(parsed.ok());
  auto o = *parsed;
  EXPECT_FALSE(o.port.has_value());  // the first free port of 19400-19410
  EXPECT_EQ(o.token_file, default_token_file());
  // Without --data-dir, the data directory is placed beside the token file.
  EXPECT_EQ(o.data_dir, o.token_file.parent_path() / "agent-sim-data");
  EXPECT_EQ(o.scenario, Scenario::demo);

  parsed = parse_options({"--port", "0", "--token-file", "/tmp/x/ipc.token", "--data-dir=/tmp/d",
                          "--scenario", "busy", "--speed", "2.5", "--seed", "42", "--allow-origin",
                          "HTTP://127.0.0.1:5173", "--allow-origin=http://localhost:5173"});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  o = *parsed;
  // An explicit 0 is kept as a value, distinct from the unset port that asks for the range.
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.token_file, "/tmp/x/ipc.token");
  EXPECT_EQ(o.data_dir, "/tmp/d");
  EXPECT_EQ(o.scenario, Scenario::busy);
  EXPECT_DOUBLE_EQ(o.speed, 2.5);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.extra_origins,
            (std::vector<std::string>{"http://127.0.0.1:5173", "http://localhost:5173"}));
}

TEST(CommandLine, RefusesBadValuesWithAMessage) {
  // 65536 is one above the largest TCP port, and "80x" shows that the whole text must be a number.
  // "nan" needs its own refusal because the usual floating-point parsers accept it. An option
  // without its value and an unknown option fail as well.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "65536"},      {"--port", "-1"},        {"--port", "80x"},
      {"--port"},               {"--speed", "-1"},       {"--speed", "fast"},
      {"--speed", "nan"},       {"--scenario", "huge"},  {"--seed", "-3"},
      {"--allow-origin", "*"},  {"--allow-origin", "http://a/b"}, {"--token-file", ""},
      {"--verbose"},
  };
  for (const auto& args : bad) {
    const auto parsed = parse_options(args);
    ASSERT_FALSE(parsed.ok()) << args[0];
    EXPECT_FALSE(parsed.error().message.empty());
  }
}

TEST(Token, SixtyFourHexDigitsFreshEachTime) {
  const std::string a = make_token();
  const std::string b = make_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(tokens_equal(a, a));
  EXPECT_FALSE(tokens_equal(a, b));
  // One digit short or one too many: a shared prefix must not count as equality.
  EXPECT_FALSE(tokens_equal(a, a.substr(0, 63)));
  EXPECT_FALSE(tokens_equal(a, a + "0"));
  EXPECT_FALSE(tokens_equal(a, ""));
}

TEST(Json, NestingLimitIgnoresBracketsInsideStrings) {
  // The object and two arrays make exactly three levels. Counting the six brackets at the start of
  // the string would give seven.
  EXPECT_TRUE(nesting_within(R"({"a":[[1]],"b":"[[[[[[\"[["})", 3));
  EXPECT_FALSE(nesting_within("[[[[1]]]]", 3));
  std::string error;
  EXPECT_TRUE(parse_outside_json(std::string(100000, '['), error).is_discarded());
  // The unclosed brackets would be a syntax error anyway, so the message is what shows that the
  // depth limit refused them.
  EXPECT_NE(error.find("nested"), std::string::npos);
}

// Each case breaks the default document in one place; the reason must name that place.
TEST(ServiceConfigCheck, NamesTheFirstMemberOfTheWrongType) {
  // Each case below alters this document, so it must pass unaltered for a failure to be due to the
  // alteration.
  EXPECT_TRUE(check_service_config(default_service_config()).ok());
  struct Case {
    const char* pointer;
    Json value;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"/inputs", Json(), "inputs must be an object"},
      {"/inputs/watch_folders", Json::object(), "inputs.watch_folders must be an array"},
      {"/inputs/watch_folders/1/path", 5, "inputs.watch_folders[1].path must be a string"},
      {"/inputs/watch_folders/0/enabled", "yes", "inputs.watch_folders[0].enabled must be true or false"},
      {"/inputs/dicom_scp/allowlist/0", 1, "inputs.dicom_scp.allowlist[0] must be a string"},
      {"/inputs/dicom_scp/port", "104", "inputs.dicom_scp.port must be a number"},
      {"/outputs/mode", "everywhere", "outputs.mode must be"},
      {"/outputs/folder/naming_template", 3, "outputs.folder.naming_template must be a string or null"},
      {"/outputs/dicom_scu/2/host", nullptr, "outputs.dicom_scu[2].host must be a string"},
      {"/cloud/dicomweb_base", false, "cloud.dicomweb_base must be a string or null"},
      {"/auth/realm", Json::array(), "auth.realm must be a string"},
      {"/behavior/poll_interval_secs", "30", "behavior.poll_interval_secs must be a number"},
      {"/sync/enabled", 1, "sync.enabled must be true or false"},
      {"/delivery/backoff_max_secs", "1800", "delivery.backoff_max_secs must be a number"},
  };
  for (const auto& c : cases) {
    Json doc = default_service_config();
    // Assigning through a JSON pointer creates what is absent, so an index past the end of a
    // default array would add an entry instead of replacing one.
    doc[Json::json_pointer(c.pointer)] = c.value;
    const auto checked = check_service_config(doc);
    ASSERT_FALSE(checked.ok()) << c.pointer;
    // A substring is enough, which lets the outputs.mode case give only the start of its message.
    EXPECT_NE(checked.error().message.find(c.reason), std::string::npos) << checked.error().message;
  }
}

TEST(ServiceConfigCheck, MissingRequiredMembersAndOptionalOnesThatMayGo) {
  for (const char* pointer : {"/behavior", "/auth/client_id", "/outputs/dicom_scu",
                              "/inputs/dicom_scp/ip_allowlist", "/cloud/upload_endpoint",
                              "/behavior/max_files_per_chunk"}) {
    Json doc = default_service_config();
    const Json::json_pointer ptr(pointer);
    // Erasing needs the container and the key: "/auth/client_id" splits into "/auth" and
    // "client_id", while the parent of "/behavior" is the document itself.
    doc[ptr.parent_pointer()].erase(ptr.back());
    const auto checked = check_service_config(doc);
    ASSERT_FALSE(checked.ok()) << pointer;
    EXPECT_NE(checked.error().message.find("is missing"), std::string::npos)
        << checked.error().message;
  }
  // Optional sections and nullable members; out-of-range numbers are the dashboard's to flag.
  Json doc = default_service_config();
  doc.erase("sync");
  doc["delivery"] = nullptr;
  doc["outputs"].erase("mode");
  doc["outputs"]["folder"] = nullptr;
  doc["inputs"]["dicom_scp"] = nullptr;
  // Only the kind of a number is checked: an interval of 0 and a fractional port both pass.
  doc["behavior"]["poll_interval_secs"] = 0;
  doc["outputs"]["dicom_scu"][0]["port"] = 104.5;
  EXPECT_TRUE(check_service_config(doc).ok());
  EXPECT_FALSE(check_service_config(Json::array()).ok());
}

}  // namespace
}  // namespace velumo::sim
