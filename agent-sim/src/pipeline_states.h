#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velumo::sim {

// The lifecycle of a series. States are free text (a test may place any), so everything here
// takes text and has an answer for states it does not know.

// Every known state, in the order the pages list them (and /status/summary counts them).
inline constexpr std::string_view kKnownStates[] = {
    "DISCOVERED",
    "UPLOADING",
    "UPLOADED",
    "PROCESSING",
    "READY_TO_DELIVER",
    "DELIVERING",
    "DELIVERED",
    "UPLOAD_FAILED",
    "PROCESSING_FAILED",
    "DELIVERY_FAILED",
    "DELIVERED_UNCONFIRMED",
    "AUTH_REQUIRED",
};

// The way through the pipeline when nothing goes wrong, in order.
inline constexpr std::string_view kPipelineOrder[] = {
    "DISCOVERED",       "UPLOADING",  "UPLOADED",  "PROCESSING",
    "READY_TO_DELIVER", "DELIVERING", "DELIVERED",
};
inline constexpr std::size_t kPipelineSteps = std::size(kPipelineOrder);

// The position of `state` in kPipelineOrder, or nothing when it is not on that way.
std::optional<std::size_t> pipeline_position(std::string_view state);

// On the way and not yet delivered: the pipeline will take the next step on its own.
bool in_flight(std::string_view state);

// Any state naming a failure; a retry applies to these.
bool is_failed(std::string_view state);

// A state in which a step went wrong: a failure, a delivery left unconfirmed or an upload
// waiting for sign-in. Made-up states are never setbacks, even if they say FAILED.
bool is_setback(std::string_view state);

// The position in kPipelineOrder at which a series in `state` stopped: its own position on the
// way, the step it was taking when a setback happened, and the start for any other state.
std::size_t stopped_at(std::string_view state);

// Where a retry sends a failed series: back before the step that failed; to the start for a
// failure nobody knows.
std::string_view retry_state(std::string_view failed_state);

}  // namespace velumo::sim
