/*
 * Builds the page's content security policy and writes it out as one header-style string.
 * build_content_policy gives the base list of directives; with_hashes derives a policy for one
 * document from it and leaves the base unchanged, so one base can serve many documents.
 */
#include "core/content_policy.h"

#include <algorithm>

namespace velumo {

namespace {

// The pointer leads into the vector and is no longer valid once a directive is added.
CspDirective* find_directive(std::vector<CspDirective>& directives, std::string_view name) {
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const CspDirective& d) { return d.name == name; });
  return it == directives.end() ? nullptr : &*it;
}

void add_hashes(std::vector<CspDirective>& directives, std::string_view own_directive,
                std::span<const std::string_view> hashes) {
  // Without this return, a document with no hashes could still gain a new directive below.
  if (hashes.empty()) return;
  CspDirective* target = find_directive(directives, own_directive);
  if (target == nullptr) target = find_directive(directives, "default-src");
  if (target == nullptr) {
    // A new directive starts with 'self', since hashes alone would block the page's own files. The
    // pointer is taken after push_back, which may move the elements.
    directives.push_back({std::string(own_directive), {"'self'"}});
    target = &directives.back();
  }
  auto& sources = target->sources;
  if (std::find(sources.begin(), sources.end(), "'unsafe-inline'") != sources.end()) return;
  for (auto hash : hashes) {
    // Skips hashes already listed, which also covers duplicates within `hashes`.
    if (std::find(sources.begin(), sources.end(), hash) == sources.end()) {
      sources.emplace_back(hash);
    }
  }
}

}  // namespace

std::string ContentPolicy::str() const {
  std::string out;
  for (const auto& directive : directives_) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

ContentPolicy ContentPolicy::with_hashes(std::span<const std::string_view> script_hashes,
                                         std::span<const std::string_view> style_hashes) const {
  auto directives = directives_;
  // Scripts come first; when neither kind has a directive of its own, both sets of hashes gather
  // in default-src.
  add_hashes(directives, "script-src", script_hashes);
  add_hashes(directives, "style-src", style_hashes);
  return ContentPolicy(std::move(directives));
}

ContentPolicy build_content_policy(const ContentPolicySettings& settings) {
  return ContentPolicy({
      {"default-src", {"'self'"}},
      {"connect-src",
       {"'self'", "http://127.0.0.1:*", settings.bridge_origin,
        "https://*." + settings.maker_domain_primary,
        "https://*." + settings.maker_domain_secondary}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"font-src", {"'self'", "data:"}},
  });
}

}  // namespace velumo
