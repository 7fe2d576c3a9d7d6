// Build-time tool: turns a UI build folder into the C++ asset table of a host executable.
//
//   velumo_embed_assets [--product] <asset-folder> <output.cpp>
//
// Every regular file is Brotli-compressed at the highest quality and keyed by its absolute path
// under the page root. For HTML documents the SHA-256 (Base64) of each inline script and style
// goes into the content-policy hash table. With --product the folder must be exactly the real UI
// build: index.html, one assets/index-<hash>.js and one assets/index-<hash>.css, both named by
// index.html; anything else stops the build with a message naming what is wrong.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Failure {
  std::string message;
};

struct Asset {
  std::string key;  // "/index.html"
  std::string content;
  std::string compressed;
  std::vector<std::string> script_hashes;
  std::vector<std::string> style_hashes;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::string compress(const std::string& content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Failure{"Brotli compression failed"};
  }
  out.resize(size);
  return out;
}

std::string csp_hash(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Contents of inline <tag> elements; a script with a src attribute is not inline.
std::vector<std::string> inline_elements(const std::string& html, const std::string& tag) {
  std::vector<std::string> found;
  const std::string lowered = lower(html);
  const std::string open = "<" + tag;
  const std::string close = "</" + tag;
  std::size_t pos = 0;
  while ((pos = lowered.find(open, pos)) != std::string::npos) {
    const std::size_t after = pos + open.size();
    if (after < lowered.size() && !std::isspace(static_cast<unsigned char>(lowered[after])) &&
        lowered[after] != '>') {
      pos = after;
      continue;
    }
    const std::size_t tag_end = lowered.find('>', after);
    if (tag_end == std::string::npos) break;
    const std::size_t end = lowered.find(close, tag_end + 1);
    if (end == std::string::npos) break;
    const std::string attributes = lowered.substr(after, tag_end - after);
    static const std::regex src(R"((^|\s)src\s*=)");
    if (tag != "script" || !std::regex_search(attributes, src)) {
      found.push_back(html.substr(tag_end + 1, end - tag_end - 1));
    }
    pos = end + close.size();
  }
  return found;
}

bool is_html(const std::string& key) {
  const std::string k = lower(key);
  return k.ends_with(".html") || k.ends_with(".htm");
}

std::vector<Asset> collect(const fs::path& folder) {
  if (!fs::exists(folder)) {
    throw Failure{"the UI build folder " + folder.string() +
                  " is missing: build the UI first (npm run build)"};
  }
  if (!fs::is_directory(folder)) throw Failure{folder.string() + " is not a folder"};
  std::vector<Asset> assets;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) continue;
    const std::string relative = fs::relative(entry.path(), folder).generic_string();
    if (!entry.is_regular_file()) {
      throw Failure{"unexpected entry in " + folder.string() + ": " + relative +
                    " (only regular files can be embedded)"};
    }
    Asset asset;
    asset.key = "/" + relative;
    asset.content = read_file(entry.path());
    if (is_html(asset.key)) {
      for (const auto& script : inline_elements(asset.content, "script")) {
        asset.script_hashes.push_back(csp_hash(script));
      }
      for (const auto& style : inline_elements(asset.content, "style")) {
        asset.style_hashes.push_back(csp_hash(style));
      }
    }
    assets.push_back(std::move(asset));
  }
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.key < b.key; });
  if (std::none_of(assets.begin(), assets.end(),
                   [](const Asset& a) { return a.key == "/index.html"; })) {
    throw Failure{folder.string() + " has no index.html: build the UI first (npm run build)"};
  }
  return assets;
}

// The product embeds exactly the three files of the real UI build.
void check_product_layout(const fs::path& folder, const std::vector<Asset>& assets) {
  static const std::regex script(R"(/assets/index-[A-Za-z0-9_-]+\.js)");
  static const std::regex style(R"(/assets/index-[A-Za-z0-9_-]+\.css)");
  std::string script_key, style_key;
  for (const auto& asset : assets) {
    if (asset.key == "/index.html") continue;
    if (std::regex_match(asset.key, script) && script_key.empty()) {
      script_key = asset.key;
    } else if (std::regex_match(asset.key, style) && style_key.empty()) {
      style_key = asset.key;
    } else {
      throw Failure{"unexpected file in " + folder.string() + ": " + asset.key.substr(1) +
                    " (the UI build must be exactly index.html, assets/index-<hash>.js and "
                    "assets/index-<hash>.css; rebuild it with npm run build)"};
    }
  }
  if (script_key.empty() || style_key.empty()) {
    throw Failure{folder.string() + " lacks " +
                  (script_key.empty() ? "assets/index-<hash>.js" : "assets/index-<hash>.css") +
                  ": rebuild the UI with npm run build"};
  }
  const auto& index = *std::find_if(assets.begin(), assets.end(),
                                    [](const Asset& a) { return a.key == "/index.html"; });
  for (const auto& key : {script_key, style_key}) {
    if (index.content.find("\"" + key + "\"") == std::string::npos) {
      throw Failure{"index.html in " + folder.string() + " does not name " + key.substr(1) +
                    ": the folder mixes two UI builds; rebuild it with npm run build"};
    }
  }
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string generate(const fs::path& folder, const std::vector<Asset>& assets) {
  std::ostringstream out;
  out << "// Generated by velumo_embed_assets from " << folder.generic_string()
      << ". Do not edit.\n#include \"core/asset_table.h\"\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const auto& asset = assets[i];
    out << "// " << asset.key << ": " << asset.content.size() << " bytes, "
        << asset.compressed.size() << " compressed\n";
    out << "constexpr unsigned char kData" << i << "[] = {";
    for (std::size_t b = 0; b < asset.compressed.size(); ++b) {
      if (b % 20 == 0) out << "\n    ";
      out << static_cast<unsigned>(static_cast<unsigned char>(asset.compressed[b])) << ',';
    }
    out << "\n};\n";
    if (!asset.script_hashes.empty()) {
      out << "constexpr std::string_view kScripts" << i << "[] = {";
      for (const auto& h : asset.script_hashes) out << cpp_string(h) << ", ";
      out << "};\n";
    }
    if (!asset.style_hashes.empty()) {
      out << "constexpr std::string_view kStyles" << i << "[] = {";
      for (const auto& h : asset.style_hashes) out << cpp_string(h) << ", ";
      out << "};\n";
    }
  }
  out << "\nconstexpr velumo::EmbeddedAsset kAssets[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << cpp_string(assets[i].key) << ", kData" << i << ", "
        << assets[i].content.size() << "},\n";
  }
  out << "};\n";
  std::ostringstream hashes;
  std::size_t html_count = 0;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!is_html(assets[i].key)) continue;
    ++html_count;
    hashes << "    {" << cpp_string(assets[i].key) << ", "
           << (assets[i].script_hashes.empty() ? "{}" : "kScripts" + std::to_string(i)) << ", "
           << (assets[i].style_hashes.empty() ? "{}" : "kStyles" + std::to_string(i)) << "},\n";
  }
  if (html_count > 0)
    out << "constexpr velumo::HtmlHashes kHtmlHashes[] = {\n" << hashes.str() << "};\n";
  out << "\n}  // namespace\n\nconst velumo::AssetTable& velumo::embedded_assets() {\n"
      << "  static constexpr AssetTable table{kAssets, {}, "
      << (html_count > 0 ? "kHtmlHashes" : "{}") << "};\n  return table;\n}\n";
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path)) {
    try {
      if (read_file(path) == text) return;
    } catch (const Failure&) {
    }
  }
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw Failure{"cannot write " + temporary.string()};
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool product = false;
  if (!args.empty() && args.front() == "--product") {
    product = true;
    args.erase(args.begin());
  }
  if (args.size() != 2) {
    std::cerr << "usage: velumo_embed_assets [--product] <asset-folder> <output.cpp>\n";
    return 2;
  }
  try {
    const fs::path folder = args[0];
    auto assets = collect(folder);
    if (product) check_product_layout(folder, assets);
    std::size_t raw = 0, stored = 0;
    for (auto& asset : assets) {
      asset.compressed = compress(asset.content);
      raw += asset.content.size();
      stored += asset.compressed.size();
    }
    write_if_changed(args[1], generate(folder, assets));
    std::cout << "embedded " << assets.size() << " files from " << folder.string() << ": " << raw
              << " bytes, " << stored << " stored (Brotli)\n";
  } catch (const Failure& failure) {
    std::cerr << "velumo_embed_assets: error: " << failure.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "velumo_embed_assets: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
