// The leave check's state machine.
#include "leave_flow.h"

namespace vt::desktop {

std::optional<LeaveAction> leave_target(const std::string& target) {
  if (target == "patients") return LeaveAction{LeaveAction::Kind::GoPatients, {}, {}};
  if (target == "local") return LeaveAction{LeaveAction::Kind::GoLocal, {}, {}};
  if (target == "signed-out") return LeaveAction{LeaveAction::Kind::SignedOut, {}, {}};
  return std::nullopt;
}

// A second begin while leaving keeps the first action and asks nothing. Each new flow takes the
// next request number, wrapping from 4294967295 to 0.
LeaveFlow::Step LeaveFlow::begin(LeaveAction action) {
  if (leaving_) return Step::BringForward;
  leaving_ = true;
  awaiting_answer_ = true;
  confirming_ = false;
  ++request_;
  action_ = std::move(action);
  return Step::Check;
}

// answer and timed_out both clear awaiting_answer_, so whichever arrives second is ignored.
LeaveFlow::Step LeaveFlow::answer(std::uint32_t request, bool unsaved) {
  if (!awaiting_answer_ || request != request_) return Step::Ignore;
  awaiting_answer_ = false;
  if (!unsaved) return finish(true);
  confirming_ = true;
  return Step::Confirm;
}

LeaveFlow::Step LeaveFlow::timed_out(std::uint32_t request) {
  if (!awaiting_answer_ || request != request_) return Step::Ignore;
  awaiting_answer_ = false;
  confirming_ = true;
  return Step::Confirm;
}

// Ignore when no dialog was asked for, such as a second response.
LeaveFlow::Step LeaveFlow::confirmed(bool leave) {
  if (!confirming_) return Step::Ignore;
  return finish(leave);
}

LeaveFlow::Step LeaveFlow::window_missing() {
  if (!leaving_) return Step::Ignore;
  return finish(true);
}

// All three flags are cleared before returning, so the Run action may begin a new flow.
LeaveFlow::Step LeaveFlow::finish(bool run) {
  leaving_ = false;
  awaiting_answer_ = false;
  confirming_ = false;
  return run ? Step::Run : Step::Ignore;
}

std::string LeaveFlow::check_script() const {
  return "window.__veltraneLeaveCheck?.(" + std::to_string(request_) + ")";
}

}  // namespace vt::desktop
