#pragma once
// A site worker's first step: it programs only for the running gang of its
// own station folder. The process at the other end of both its pipes must be
// that folder's TesvarCmd.exe or TesvarGang.exe holding the folder's bench,
// and the gang's hello must name a secret that the gang put in a section of
// this worker's handle table. Against a process of the same Windows user,
// which may open and debug this one, it proves nothing; it stops an operator
// who starts the worker by hand or feeds it from a script.
#include <windows.h>

#include "common/text.h"
#include "gang/site_hello.h"

namespace tesvar::cmd {

enum class SiteRefusal {
  None,
  NotFromGang,     // the pipes' peer is no running gang program of the folder holding its bench
  Unproven,        // no hello, or one whose secret the worker does not hold
  ProjectDiffers,  // the loaded project is not the product the gang approved
};

// Checks the peer, then reads and checks the gang's hello from standard input.
SiteRefusal AdmitSite(const Text& programFolder, gang::SiteHello& hello);

// The Setting.ini key of a refusal's message; ProjectDiffers takes the project's path.
Text SiteRefusalKey(SiteRefusal refusal);
// The refusal as the audit trail names it.
Text SiteRefusalWord(SiteRefusal refusal);

}  // namespace tesvar::cmd
