#pragma once
// TesvarGang's window: one tile per site, one press for every ready site.
// A front end only: the sites are `TesvarCmd gang-site` workers under the
// gang supervisor, as for `TesvarCmd gang`; this window shows and presses.
#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/machine_scope.h"
#include "app/win/bench_lock.h"
#include "config/tool_config.h"
#include "core/bench_locks.h"
#include "core/engineer_session.h"
#include "core/operator_config.h"
#include "core/record_config.h"
#include "core/run_records.h"
#include "core/win/bcrypt_digest.h"
#include "gang/site_choice.h"
#include "gang/win/gang_session.h"
#include "gang/win/next_serial.h"
#include "gangui/gang_tiles.h"
#include "gangui/win/gang_project.h"
#include "ui/win/result_pictures.h"
#include "common/win/scoped.h"

namespace tesvar::gangui {

class GangWindow {
 public:
  // `lot`: good chips the whole line programs, 0 for no lot.
  explicit GangWindow(uint32_t lot);
  ~GangWindow();
  GangWindow(const GangWindow&) = delete;
  GangWindow& operator=(const GangWindow&) = delete;

  // Shows the window and starts the sites; false when it could not open.
  bool Open();
  HWND Hwnd() const { return hwnd_; }
  // Space or Enter anywhere in the window: the same as "Program all".
  bool TranslateKey(const MSG& message);

 private:
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  void BuildMenu();
  void Layout();
  bool SetUp();
  bool LoadStartProject();
  bool LoadProject(const Text& path);
  void StartSession();
  // Ends the sites after their chips in progress and writes the project's
  // next serial number; false while chips are still in progress.
  bool EndSession();
  void OnLines();
  void FollowNextSerial();
  void AskFirmwareQuestions();
  void OnCommand(int id);
  void PressAll();
  void PressSite(size_t site);
  void OpenProject();
  void SignIn();
  void SignOut();
  void OnSignOutTimer();
  // In the station folder's audit trail, as the station keeps its sign-ins.
  void Audit(bool engineer, const char* what, const Text& oldValue, const Text& newValue);
  void Close();

  void ShowProject();
  void ShowTotals();
  void ShowSite(size_t site);
  void ShowAll();
  void ShowStatus(const Text& text);
  void ShowWaitingForRecords(bool waiting);
  void EnableControls();
  HBRUSH TileBrush(size_t site);
  bool LockedForOperator(core::BenchCommand command);
  void Message(const Text& text);
  Text Lang(TextView key) const;

  uint32_t lot_;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  wnd::ScopedGdiObject font_;
  wnd::ScopedGdiObject bigFont_;
  std::vector<wnd::ScopedGdiObject> brushes_;
  ResultPictures pictures_;
  BenchLock bench_;
  ToolConfig toolConfig_;
  core::ProductionConfig production_;
  core::OperatorConfig operatorConfig_;
  std::optional<ReleasedProject> released_;
  core::EngineerSession engineer_;
  core::RunRecords records_;  // the audit trail's only: the sites keep the chips' records
  core::BcryptDigest digest_;
  Text status_;
  std::optional<GangProject> project_;
  std::vector<gang::AttachedWriter> writers_;
  std::vector<Text> messages_;  // each site's writer message of its last chip
  std::unique_ptr<gang::GangSession> session_;
  std::optional<gang::NextSerialWriter> nextSerial_;  // the session's project file
  std::deque<size_t> questions_;  // sites waiting for the firmware answer, in turn
  bool asking_ = false;
  bool closing_ = false;
  bool lotReported_ = false;
  bool serialWarned_ = false;
};

}  // namespace tesvar::gangui
