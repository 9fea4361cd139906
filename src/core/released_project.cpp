#include "core/released_project.h"

namespace tesvar::core {

bool SameProjectPath(TextView a, TextView b) {
  return EqualsNoCase(ReplaceAll(a, u"/", u"\\"), ReplaceAll(b, u"/", u"\\"));
}

ProjectChoice ChooseProject(const ProjectAsk& ask, const std::optional<ReleasedProject>& released) {
  ProjectChoice choice;
  if (!ask.operatorMode) {
    if (!ask.asked.empty()) {
      choice.path = ask.asked;
    } else if (!ask.remembered.empty() && ask.rememberedExists) {
      choice.path = ask.remembered;
    } else {
      choice.path = ask.defaultProject;
      choice.isDefault = true;
    }
    return choice;
  }
  if (!released || released->path.empty()) {
    choice.refusal = ProjectRefusal::NothingReleased;
    return choice;
  }
  choice.path = released->path;
  if (!ask.asked.empty() && !SameProjectPath(ask.asked, released->path)) choice.refusal = ProjectRefusal::NotTheReleased;
  return choice;
}

ProjectRefusal CheckLoadedProject(bool operatorMode, const std::optional<ReleasedProject>& released,
                                  TextView fingerprint) {
  if (!operatorMode) return ProjectRefusal::None;
  if (!released) return ProjectRefusal::NothingReleased;
  return fingerprint == TextView(released->fingerprint) ? ProjectRefusal::None : ProjectRefusal::ReleasedChanged;
}

const char16_t* ProjectRefusalKey(ProjectRefusal refusal) {
  switch (refusal) {
    case ProjectRefusal::None:
      return u"";
    case ProjectRefusal::NothingReleased:
      return u"IDS_NO_PROJECT_RELEASED";
    case ProjectRefusal::NotTheReleased:
      return u"IDS_ONLY_RELEASED_PROJECT";
    case ProjectRefusal::ReleasedMissing:
      return u"IDS_RELEASED_PROJECT_UNREADABLE";
    case ProjectRefusal::ReleasedChanged:
      return u"IDS_RELEASED_PROJECT_CHANGED";
  }
  return u"";
}

}  // namespace tesvar::core
