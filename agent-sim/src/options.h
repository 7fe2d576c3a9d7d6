#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "defaults.h"
#include "result.h"
#include "scenario.h"

namespace velumo::sim {

struct Options {
  std::optional<int> port;  // none: the first free port of 19400-19410; 0: any free port
  std::filesystem::path token_file;
  std::filesystem::path data_dir;
  Scenario scenario = Scenario::demo;
  double speed = 1.0;
  std::uint64_t seed = 1;
  std::vector<std::string> extra_origins;  // normalised
  bool help = false;
};

std::string default_token_file();
std::string usage_text();

// Parses the command line (without the program name): the options, or a message for the
// operator.
Result<Options> parse_options(const std::vector<std::string>& args);

}  // namespace velumo::sim
