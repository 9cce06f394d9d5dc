// The leave check: before anything would leave the page, ask the page whether its plan is
// unsaved and, when it is or the page stays silent, ask the user.
//
// This is the state machine alone; the window glue feeds it events and carries out its steps:
//
//   begin(action)            -> Check{n}: run "window.__veltraneLeaveCheck?.(n)" in the page and
//                               call timed_out(n) after answer_timeout_ms; or BringForward when a
//                               flow is already running (one dialog however many requests arrive)
//   answer(n, unsaved)       -> Run (nothing unsaved), Confirm (show the dialog), or Ignore (a late
//                               or stale answer)
//   timed_out(n)             -> Confirm, or Ignore when the answer came first
//   confirmed(leave)         -> Run when the user chose "Leave", else Ignore; the flow ends
//   window_missing()         -> Run: without a window nobody can be asked
//
// After Run the glue performs the flow's action; the flow has ended by then (a new one may start).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vt::desktop {

// What a leave flow does once the user may leave.
struct LeaveAction {
  enum class Kind { GoLocal, GoPatients, SignOutFromMenu, SignedOut, Quit, SignInFromLink };
  Kind kind;
  std::string url;    // the page to open, for SignInFromLink
  std::string region;  // the region signed in to, for SignInFromLink
};

// The action for a target the page names in `leave`: "patients", "local" or "signed-out".
std::optional<LeaveAction> leave_target(const std::string& target);

inline constexpr int answer_timeout_ms = 3000;
inline constexpr const char* leave_question = "Your plan isn't saved yet. Leave anyway?";

class LeaveFlow {
 public:
  enum class Step { Check, BringForward, Run, Confirm, Ignore };

  Step begin(LeaveAction action);
  Step answer(std::uint32_t request, bool unsaved);
  Step timed_out(std::uint32_t request);
  Step confirmed(bool leave);
  Step window_missing();

  bool leaving() const { return leaving_; }
  std::uint32_t request() const { return request_; }  // the number of the latest check
  const LeaveAction& action() const { return action_; }
  // The script that asks the page about the latest check.
  std::string check_script() const;

 private:
  Step finish(bool run);

  bool leaving_ = false;
  bool awaiting_answer_ = false;
  bool confirming_ = false;
  std::uint32_t request_ = 0;
  LeaveAction action_{LeaveAction::Kind::Quit, {}, {}};
};

}  // namespace vt::desktop
