#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velumo {

struct ContentPolicySettings {
  std::string bridge_origin;         // the script bridge's loopback HTTP origin
  std::string maker_domain_primary;  // each becomes https://*.<domain>
  std::string maker_domain_secondary;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The page documents' content security policy: directives in a fixed order.
class ContentPolicy {
 public:
  explicit ContentPolicy(std::vector<CspDirective> directives)
      : directives_(std::move(directives)) {}

  // "name src src; name src ..." in directive order.
  std::string str() const;

  // The policy for one HTML document: script and style hashes are added to the directive that
  // governs them (its own, else default-src). A directive that allows 'unsafe-inline' gets no
  // hashes, because any hash makes browsers ignore 'unsafe-inline' there, which would block the
  // style attributes the UI sets.
  ContentPolicy with_hashes(std::span<const std::string_view> script_hashes,
                            std::span<const std::string_view> style_hashes) const;

  const std::vector<CspDirective>& directives() const { return directives_; }

 private:
  std::vector<CspDirective> directives_;
};

ContentPolicy build_content_policy(const ContentPolicySettings& settings);

}  // namespace velumo
