#pragma once
// The station's life between the initialisation thread, runs and writer
// changes: which messages are handled now, which are held, and when the
// window may close. Decisions only; the front ends post and send.
#include <cstdint>

namespace tesvar::core {

enum class StationPhase {
  Starting,      // before the initialisation thread's begin message
  Initialising,  // the libraries initialise on their thread
  Ready,
  Preparing,     // a press is checking the firmware and patching the chip data
  Running,       // the action thread drives the writer
};

// The answer to the writer library's change notice and what follows it.
enum class WriterChange {
  Refused,     // answered 0: the initialisation is under way
  PrepareNow,  // answered 1: prepare writer and chip data again now
  Held,        // answered 1: prepared again once the phase allows it
};

enum class CloseDecision { RefuseBusy, Defer, Proceed };

class StationStateMachine {
public:
  StationPhase Phase() const { return phase_; }
  bool Busy() const { return phase_ == StationPhase::Preparing || phase_ == StationPhase::Running; }
  bool ChangeHeld() const { return changeHeld_; }
  // Neither starting, initialising, preparing nor running.
  bool Settled() const { return phase_ == StationPhase::Ready; }

  void InitBegin();
  // The end of an initialisation (repeat false) or a repeated preparation
  // (repeat true). False when the preparation must wait: a repeated one is
  // held while a press prepares or runs, so that the writer record and chip
  // data stay as the run saw them.
  [[nodiscard]] bool InitEnd(bool repeat);
  struct AfterInit {
    bool prepareAgain = false;  // a change held while starting
    bool closeNow = false;      // a close deferred until the initialisation ended
  };
  AfterInit InitEndHandled(bool repeat);

  // A writer preparation may show a message whose message loop delivers a
  // repeated preparation; that one waits until the first has ended.
  void BeginWriterPreparation() { preparingWriters_ = true; }
  // True when a repeated preparation came meanwhile and must run now.
  [[nodiscard]] bool EndWriterPreparation();

  WriterChange WriterChanged();

  // A press may prepare only when the station is ready.
  [[nodiscard]] bool BeginPreparing();
  // The press ends without a run. True when a change was held meanwhile and
  // must be prepared now.
  bool AbandonPreparing();
  void ActionBegin();
  // True when a change was held during the run and must be prepared now.
  bool ActionEnd();

  CloseDecision RequestClose();

private:
  bool TakeHeldChange();

  StationPhase phase_ = StationPhase::Starting;
  bool changeHeld_ = false;
  bool closeDeferred_ = false;
  bool preparingWriters_ = false;
  bool preparationHeld_ = false;
};

}  // namespace tesvar::core
