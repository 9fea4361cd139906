/*
 * Moves the station between its phases and remembers what came at the wrong moment: a writer
 * change, a repeated preparation or a close. Each has its own flag, which is handed back once by
 * the call that ends what blocked it; the caller then acts on it. Nothing here locks, so the
 * callers must keep the calls in order.
 */
#include "core/station_state.h"

namespace tesvar::core {

void StationStateMachine::InitBegin() { phase_ = StationPhase::Initialising; }

bool StationStateMachine::InitEnd(bool repeat) {
  // Tested before the phase, because a nested repeat can arrive while the phase is Ready, which
  // the next test would let through.
  if (repeat && preparingWriters_) {
    preparationHeld_ = true;
    return false;
  }
  if (repeat && (Busy() || phase_ == StationPhase::Starting || phase_ == StationPhase::Initialising)) {
    changeHeld_ = true;
    return false;
  }
  return true;
}

StationStateMachine::AfterInit StationStateMachine::InitEndHandled(bool repeat) {
  AfterInit after;
  // A repeat runs in a settled station: it leaves the phase and the held flags alone.
  if (repeat) return after;
  phase_ = StationPhase::Ready;
  after.prepareAgain = TakeHeldChange();
  after.closeNow = closeDeferred_;
  closeDeferred_ = false;
  return after;
}

bool StationStateMachine::EndWriterPreparation() {
  preparingWriters_ = false;
  const bool held = preparationHeld_;
  preparationHeld_ = false;
  return held;
}

WriterChange StationStateMachine::WriterChanged() {
  switch (phase_) {
    case StationPhase::Initialising:
      return WriterChange::Refused;
    case StationPhase::Ready:
      return WriterChange::PrepareNow;
    case StationPhase::Starting:
    case StationPhase::Preparing:
    case StationPhase::Running:
      changeHeld_ = true;
      return WriterChange::Held;
  }
  return WriterChange::Held;
}

bool StationStateMachine::BeginPreparing() {
  if (phase_ != StationPhase::Ready) return false;
  phase_ = StationPhase::Preparing;
  return true;
}

bool StationStateMachine::AbandonPreparing() {
  // Called in another phase, this leaves the phase as it is but still hands over a held change.
  if (phase_ == StationPhase::Preparing) phase_ = StationPhase::Ready;
  return TakeHeldChange();
}

void StationStateMachine::ActionBegin() { phase_ = StationPhase::Running; }

bool StationStateMachine::ActionEnd() {
  phase_ = StationPhase::Ready;
  return TakeHeldChange();
}

CloseDecision StationStateMachine::RequestClose() {
  if (Busy()) return CloseDecision::RefuseBusy;
  // Remembered rather than refused: InitEndHandled returns it as closeNow after the first
  // initialisation.
  if (phase_ == StationPhase::Starting || phase_ == StationPhase::Initialising) {
    closeDeferred_ = true;
    return CloseDecision::Defer;
  }
  return CloseDecision::Proceed;
}

bool StationStateMachine::TakeHeldChange() {
  const bool held = changeHeld_;
  changeHeld_ = false;
  return held;
}

}  // namespace tesvar::core
