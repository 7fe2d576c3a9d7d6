#include "core/content_policy.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

const ContentPolicySettings kSettings{"http://ipc.localhost", "halvik.com", "halvik.cloud"};

TEST(ContentPolicy, ExactPolicyString) {
  EXPECT_EQ(build_content_policy(kSettings).str(),
            "default-src 'self'; "
            "connect-src 'self' http://127.0.0.1:* http://ipc.localhost https://*.halvik.com "
            "https://*.halvik.cloud; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; "
            "font-src 'self' data:");
}

TEST(ContentPolicy, HashesGoWhereTheyDoNotSwitchOffUnsafeInline) {
  const std::string_view scripts[] = {"'sha256-AAA='", "'sha256-BBB='", "'sha256-AAA='"};
  const std::string_view styles[] = {"'sha256-CCC='"};
  const auto policy = build_content_policy(kSettings);

  // Scripts fall under default-src (there is no script-src); the style hash is left out because
  // style-src allows 'unsafe-inline', which a hash would disable.
  EXPECT_EQ(policy.with_hashes(scripts, styles).str(),
            "default-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "connect-src 'self' http://127.0.0.1:* http://ipc.localhost https://*.halvik.com "
            "https://*.halvik.cloud; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:");
  EXPECT_EQ(policy.with_hashes({}, {}).str(), policy.str());

  // A policy with its own script-src and a strict style-src takes both kinds there.
  const ContentPolicy strict(
      {{"default-src", {"'none'"}}, {"script-src", {"'self'"}}, {"style-src", {"'self'"}}});
  EXPECT_EQ(strict.with_hashes(scripts, styles).str(),
            "default-src 'none'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'sha256-CCC='");
}

}  // namespace
}  // namespace velumo
