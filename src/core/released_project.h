#pragma once
// Which project a front end may program. Without operator mode: the one
// asked for, else the one the operator's profile remembers, else the
// default project. In operator mode: the project an engineer released for
// the computer and nothing else, whatever the profile remembers; a missing
// or changed released project programs nothing, never the default one.
#include <optional>

#include "app/machine_scope.h"

namespace tesvar::core {

enum class ProjectRefusal {
  None,
  NothingReleased,   // operator mode, and no project is released
  NotTheReleased,    // another project was asked for by name
  ReleasedMissing,   // the released file cannot be read
  ReleasedChanged,   // its product fingerprint is not the released one
};

struct ProjectChoice {
  Text path;
  bool isDefault = false;
  ProjectRefusal refusal = ProjectRefusal::None;
};

struct ProjectAsk {
  bool operatorMode = false;
  Text asked;               // full path of a project named by the front end; empty: none
  Text remembered;          // the profile's current file; empty: none
  bool rememberedExists = false;
  Text defaultProject;
};

ProjectChoice ChooseProject(const ProjectAsk& ask, const std::optional<ReleasedProject>& released);

// After loading the chosen file: in operator mode a project whose product
// is not the one released is refused.
ProjectRefusal CheckLoadedProject(bool operatorMode, const std::optional<ReleasedProject>& released,
                                  TextView fingerprint);

// The same file, as Windows compares names.
bool SameProjectPath(TextView a, TextView b);

// The Setting.ini key of a refusal's message (its %s is the released path).
const char16_t* ProjectRefusalKey(ProjectRefusal refusal);

}  // namespace tesvar::core
