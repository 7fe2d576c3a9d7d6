/*
 * Answers questions about a state by finding its text in two tables: the regular order of steps
 * and the setbacks, each tied to the step it interrupts. The position in the order is the common
 * measure, from which the functions derive whether a series moves on, where it stopped and where a
 * retry puts it. There is no mutable state, so the functions can be called in any order.
 */
#include "pipeline_states.h"

#include <algorithm>

namespace velumo::sim {

namespace {

// Each setback and the step of kPipelineOrder during which it happens.
struct Setback {
  std::string_view state;
  std::string_view during;
};
// Each `during` must be a member of kPipelineOrder, because stopped_at dereferences its position
// without a test.
constexpr Setback kSetbacks[] = {
    {"UPLOAD_FAILED", "UPLOADING"},    {"PROCESSING_FAILED", "PROCESSING"},
    {"DELIVERY_FAILED", "DELIVERING"}, {"DELIVERED_UNCONFIRMED", "DELIVERING"},
    {"AUTH_REQUIRED", "DISCOVERED"},
};

const Setback* setback_of(std::string_view state) {
  const auto it = std::find_if(std::begin(kSetbacks), std::end(kSetbacks),
                               [&](const Setback& s) { return s.state == state; });
  return it == std::end(kSetbacks) ? nullptr : &*it;
}

}  // namespace

std::optional<std::size_t> pipeline_position(std::string_view state) {
  const auto it = std::find(std::begin(kPipelineOrder), std::end(kPipelineOrder), state);
  if (it == std::end(kPipelineOrder)) return std::nullopt;
  return static_cast<std::size_t>(it - std::begin(kPipelineOrder));
}

bool in_flight(std::string_view state) {
  const auto position = pipeline_position(state);
  // The last step has nothing after it: DELIVERING at position 5 gives 6 < 7 and is in flight,
  // DELIVERED at 6 gives 7 < 7 and is not.
  return position && *position + 1 < kPipelineSteps;
}

bool is_failed(std::string_view state) { return state.find("FAILED") != std::string_view::npos; }

bool is_setback(std::string_view state) { return setback_of(state) != nullptr; }

std::size_t stopped_at(std::string_view state) {
  if (const Setback* setback = setback_of(state)) return *pipeline_position(setback->during);
  return pipeline_position(state).value_or(0);
}

std::string_view retry_state(std::string_view failed_state) {
  const std::size_t failed_step = stopped_at(failed_state);
  // UPLOAD_FAILED stopped at step 1 and returns to DISCOVERED; DELIVERY_FAILED stopped at 5 and
  // returns to READY_TO_DELIVER. AUTH_REQUIRED stopped at 0, where subtracting one would wrap the
  // unsigned index, so it takes the start.
  return is_setback(failed_state) && failed_step > 0 ? kPipelineOrder[failed_step - 1]
                                                     : kPipelineOrder[0];
}

}  // namespace velumo::sim
