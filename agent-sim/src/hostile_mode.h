#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "defaults.h"
#include "http_types.h"

namespace velumo::sim {

// The ways a hostile agent answers, to see that the dashboard survives them: replies of 10 MB,
// lists of 10 000 items, replies that take 30 s or never finish, invalid UTF-8, JSON nested
// 10 000 deep, and a member of the wrong type wherever there is one. `mix` takes them in turn,
// one reply after another.
enum class HostileFault { none, huge, many, slow, endless, bad_utf8, deep, wrong_types, mix };

std::optional<HostileFault> parse_hostile_fault(std::string_view name);
const char* hostile_fault_name(HostileFault fault);

// How big hostile replies get.
struct HostileSizes {
  std::size_t reply_bytes = kHostileReplyBytes;
  std::size_t list_items = kHostileListItems;
  std::size_t nesting = kHostileNesting;
};

// The hostile mode in force, switched at run time (POST /sim/hostile, --hostile). Thread-safe.
class HostileMode {
 public:
  // A fuzzer keeps them small; set them before serving.
  void set_sizes(HostileSizes sizes) { sizes_ = sizes; }
  void set(HostileFault fault);
  HostileFault current() const;

  // Turns the agent's own reply to a request outside /sim into a hostile one. The JSON faults
  // rewrite a JSON body of a 2xx reply; the slow ones set its pace, which the HTTP adapter
  // keeps (a reply made in-process is returned whole, whatever its pace).
  void apply(Response& reply);

  // For the adapter, between drips of a paced reply: waits up to `step`, less when the mode is
  // switched or the agent stops. True while the mode the reply was made under is still on.
  bool wait(std::chrono::milliseconds step, std::uint64_t generation);
  // Which switch of the mode a reply was made under.
  std::uint64_t generation() const;
  // Ends every wait at once for good (the agent stops).
  void shutdown();

 private:
  HostileSizes sizes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  HostileFault fault_ = HostileFault::none;
  std::uint64_t generation_ = 0;
  std::uint64_t mix_turn_ = 0;
  std::uint64_t wrong_types_turn_ = 0;
  bool shut_down_ = false;
};

// The single faults, rewriting a JSON text; exposed for tests.
namespace hostile {
std::string huge(const std::string& json_text, std::size_t reply_bytes);
std::string many(const std::string& json_text, std::size_t list_items);
std::string bad_utf8(const std::string& json_text);
std::string deep(const std::string& json_text, std::size_t nesting);
// `keeping_containers`: objects and arrays stay what they are and only the values in them
// change; otherwise every object becomes an array and every array an object as well.
std::string wrong_types(const std::string& json_text, bool keeping_containers);
}  // namespace hostile

}  // namespace velumo::sim
