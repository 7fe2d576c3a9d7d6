/*
 * Writes the update section of the plugin configuration, checks such a section, and wraps that
 * check in a plugin that rejects its commands. make_updater_config produces the same keys that
 * parse_updater_config looks up, so the two have to change together. The script functions at the
 * end reach the plugin by command name, so their names must also agree with the plugin's command
 * list.
 */
#include "core/updater.h"

#include <stdexcept>

namespace velumo {

namespace {

// Gives the 6-bit value of one Base64 character, or -1; '=' also gives -1, since padding is
// handled by the caller.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict Base64 with padding; throws on anything else.
std::string base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) throw std::invalid_argument("length is not a multiple of 4");
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding counts only as the third or fourth character of the last group; once one '=' is
      // seen, the pad > 0 test below rejects anything else, so "TW=E" fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad > 0 || (v[k] = base64_value(c)) < 0) {
        throw std::invalid_argument("not Base64");
      }
    }
    // Four 6-bit values make 24 bits, read back as up to three bytes. "TWE=" gives 19, 22, 4 and
    // 0, so bits is 0x4D6100; with one pad the last byte is dropped and "Ma" remains.
    const unsigned bits = (static_cast<unsigned>(v[0]) << 18) |
                          (static_cast<unsigned>(v[1]) << 12) | (static_cast<unsigned>(v[2]) << 6) |
                          static_cast<unsigned>(v[3]);
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

}  // namespace

nlohmann::json make_updater_config(const BuildSettings& settings) {
  // The inner braces around the address make it a one-element list, because the parser refuses an
  // endpoints value that is not an array.
  return {
      {"endpoints", {"https://" + settings.update_host + std::string(kUpdateManifestPath)}},
      {"pubkey", settings.update_pubkey},
      {"windows", {{"installMode", "passive"}}},
  };
}

UpdaterConfig parse_updater_config(const nlohmann::json& section) {
  if (!section.is_object()) throw std::invalid_argument("updater: configuration is not an object");
  UpdaterConfig config;
  const auto& endpoints = section.at("endpoints");
  if (!endpoints.is_array() || endpoints.empty()) {
    throw std::invalid_argument("updater: endpoints must be a non-empty list");
  }
  for (const auto& endpoint : endpoints) {
    const auto url = endpoint.get<std::string>();
    const std::string_view scheme = "https://";
    if (!url.starts_with(scheme) || url.size() == scheme.size() || url[scheme.size()] == '/') {
      throw std::invalid_argument("updater: endpoint is not an HTTPS URL with a host: " + url);
    }
    config.endpoints.push_back(url);
  }
  config.pubkey = section.at("pubkey").get<std::string>();
  // 152 characters are 38 groups of four, which decode to 112 to 114 bytes depending on the
  // padding.
  if (config.pubkey.size() != 152) {
    throw std::invalid_argument("updater: pubkey must be 152 Base64 characters");
  }
  std::string key_text;
  try {
    key_text = base64_decode(config.pubkey);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("updater: pubkey: ") + e.what());
  }
  const auto newline = key_text.find('\n');
  // Exactly one newline is allowed, with text on both sides: "a\nb" passes, while "a\n" and
  // "a\nb\n" are refused.
  if (newline == std::string::npos || newline == 0 || newline + 1 >= key_text.size() ||
      key_text.find('\n', newline + 1) != std::string::npos) {
    throw std::invalid_argument("updater: pubkey must hold a comment line and a key line");
  }
  config.windows_install_mode = section.at("windows").at("installMode").get<std::string>();
  return config;
}

Plugin make_updater_plugin() {
  Plugin plugin;
  plugin.name = std::string(kUpdaterPlugin);
  plugin.commands = {"check", "download", "install", "download_and_install"};
  // The channel is dormant, so the settings are only checked (an unusable build fails at
  // start-up) and nothing keeps them.
  plugin.setup = [](const nlohmann::json& section) { (void)parse_updater_config(section); };
  // Reached only through a grant, and the product grants nothing: the channel stays dormant
  // and this answer is all it ever gives.
  plugin.handle = [](std::string_view command, const nlohmann::json&) {
    return InvokeReply::reject("Update command " + std::string(command) +
                               " is not available: the update channel is dormant");
  };
  return plugin;
}

std::string updater_script_api() {
  // The snippet uses api without declaring it, so it must be placed where that object is in scope
  // and can still be extended.
  return R"JS(
  api.updater = Object.freeze({
    check: (options) => api.invoke('plugin:updater|check', options === undefined ? {} : options),
    download: (options) => api.invoke('plugin:updater|download', options === undefined ? {} : options),
    install: (options) => api.invoke('plugin:updater|install', options === undefined ? {} : options),
    downloadAndInstall: (options) =>
      api.invoke('plugin:updater|download_and_install', options === undefined ? {} : options),
  });
)JS";
}

}  // namespace velumo
