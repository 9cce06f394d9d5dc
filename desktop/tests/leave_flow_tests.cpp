// The leave check's state machine: answers, silence, repeated requests and stale answers.
#include <gtest/gtest.h>

#include "leave_flow.h"

namespace vt::desktop {
namespace {

using Step = LeaveFlow::Step;
// Both actions are built with their other two fields value-initialised; the tests only look at the
// kind.
const LeaveAction quit{LeaveAction::Kind::Quit, {}, {}};
const LeaveAction local{LeaveAction::Kind::GoLocal, {}, {}};

// begin starts check 1 and returns Check. The script calls the page's leave-check hook with that
// request number, and an answer of "nothing unsaved" goes straight to Run, which ends the flow.
TEST(LeaveFlow, NothingUnsavedRunsTheActionWithoutAsking) {
  LeaveFlow flow;
  ASSERT_EQ(flow.begin(local), Step::Check);
  EXPECT_EQ(flow.check_script(), "window.__veltraneLeaveCheck?.(1)");
  EXPECT_EQ(flow.answer(1, false), Step::Run);
  EXPECT_EQ(flow.action().kind, LeaveAction::Kind::GoLocal);
  EXPECT_FALSE(flow.leaving());
  EXPECT_EQ(flow.timed_out(1), Step::Ignore) << "the timer of an answered check must not raise a dialog";
}

// An unsaved answer becomes Confirm and keeps the flow leaving until the user answers. Confirming
// with true runs the action and ends the flow.
TEST(LeaveFlow, UnsavedPlanAsksTheUser) {
  LeaveFlow flow;
  flow.begin(quit);
  EXPECT_EQ(flow.answer(1, true), Step::Confirm);
  EXPECT_TRUE(flow.leaving());
  EXPECT_EQ(flow.confirmed(true), Step::Run);
  EXPECT_FALSE(flow.leaving());
}

// When the wait ends before any answer, the dialog is raised and the late answer is ignored. Stay
// (false) also returns Ignore, and it ends the flow.
TEST(LeaveFlow, SilentPageAsksTheUserWhenTheWaitEnds) {
  LeaveFlow flow;
  flow.begin(quit);
  EXPECT_EQ(flow.timed_out(1), Step::Confirm);
  EXPECT_EQ(flow.answer(1, false), Step::Ignore) << "an answer after the wait must not skip the dialog";
  EXPECT_EQ(flow.confirmed(false), Step::Ignore) << "Stay";
  EXPECT_FALSE(flow.leaving());
}

// While a flow is leaving, further begin calls neither start a check nor replace the action, so
// the request number stays 1. After the dialog's first answer the flow is over, so a second answer
// is ignored.
TEST(LeaveFlow, SecondQuitWhileOneRunsOnlyBringsTheWindowForward) {
  LeaveFlow flow;
  flow.begin(quit);
  EXPECT_EQ(flow.begin(quit), Step::BringForward);
  EXPECT_EQ(flow.begin(local), Step::BringForward);
  EXPECT_EQ(flow.request(), 1u);
  EXPECT_EQ(flow.answer(1, true), Step::Confirm);
  EXPECT_EQ(flow.begin(quit), Step::BringForward) << "while the dialog is open";
  EXPECT_EQ(flow.confirmed(false), Step::Ignore);
  EXPECT_EQ(flow.confirmed(true), Step::Ignore) << "one dialog, one answer";
}

// After Stay, begin starts a fresh check numbered 2 that carries the new action.
TEST(LeaveFlow, StayLetsANewFlowStartAtOnce) {
  LeaveFlow flow;
  flow.begin(quit);
  flow.timed_out(1);
  flow.confirmed(false);
  EXPECT_EQ(flow.begin(local), Step::Check);
  EXPECT_EQ(flow.request(), 2u);
  EXPECT_EQ(flow.action().kind, LeaveAction::Kind::GoLocal);
}

// Only answers and timers carrying the current request number count. Check 2 ignores the finished
// 1 and the not-yet-issued 3, stays leaving, and runs on 2.
TEST(LeaveFlow, StaleAnswersAndTimersOfAnEarlierCheckAreIgnored) {
  LeaveFlow flow;
  flow.begin(quit);
  flow.answer(1, true);
  flow.confirmed(false);
  flow.begin(local);  // check 2
  EXPECT_EQ(flow.answer(1, false), Step::Ignore);
  EXPECT_EQ(flow.timed_out(1), Step::Ignore);
  EXPECT_EQ(flow.answer(3, false), Step::Ignore);
  EXPECT_TRUE(flow.leaving());
  EXPECT_EQ(flow.answer(2, false), Step::Run);
}

// With no window to show a dialog on, an idle flow ignores the report. A flow waiting at Confirm
// runs its action directly instead.
TEST(LeaveFlow, MissingWindowRunsTheActionWithoutADialog) {
  LeaveFlow flow;
  EXPECT_EQ(flow.window_missing(), Step::Ignore);
  flow.begin(quit);
  flow.timed_out(1);
  EXPECT_EQ(flow.window_missing(), Step::Run);
  EXPECT_FALSE(flow.leaving());
}

// Page names map to actions by exact, case-sensitive match. "quit" is not a page target, and
// unknown names give an empty result.
TEST(LeaveFlow, PageTargets) {
  EXPECT_EQ(leave_target("patients")->kind, LeaveAction::Kind::GoPatients);
  EXPECT_EQ(leave_target("local")->kind, LeaveAction::Kind::GoLocal);
  EXPECT_EQ(leave_target("signed-out")->kind, LeaveAction::Kind::SignedOut);
  EXPECT_FALSE(leave_target("Local"));
  EXPECT_FALSE(leave_target("quit"));
  EXPECT_FALSE(leave_target(""));
}

}  // namespace
}  // namespace vt::desktop
