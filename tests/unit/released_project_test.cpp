// Which project a front end may program, with and without operator mode.
#include "core/released_project.h"

#include <gtest/gtest.h>

namespace tesvar::core {
namespace {

// The second value is what CheckLoadedProject compares with the loaded project's own.
const ReleasedProject kReleased{u"C:\\Line\\Released.wqf", u"1a2b3c4d"};

// With operator mode off the order is the asked path, then the remembered one if its file exists,
// then the default. With it on only the released path is given out: asking for another is refused,
// while a remembered other one is merely passed over.
TEST(ReleasedProject, OperatorModeProgramsTheReleasedProjectWhateverTheProfileRemembers) {
  const struct {
    const char* scenario;
    bool operatorMode;
    std::optional<ReleasedProject> released;
    Text asked;
    Text remembered;
    bool rememberedExists;
    Text path;
    bool isDefault;
    ProjectRefusal refusal;
  } cases[] = {
      {"off: asked", false, kReleased, u"C:\\A.wqf", u"C:\\B.wqf", true, u"C:\\A.wqf", false, ProjectRefusal::None},
      {"off: remembered", false, kReleased, u"", u"C:\\B.wqf", true, u"C:\\B.wqf", false, ProjectRefusal::None},
      {"off: remembered gone", false, std::nullopt, u"", u"C:\\B.wqf", false, u"D.wqf", true, ProjectRefusal::None},
      {"off: nothing", false, std::nullopt, u"", u"", false, u"D.wqf", true, ProjectRefusal::None},
      {"on: profile elsewhere", true, kReleased, u"", u"C:\\Other.wqf", true, kReleased.path, false,
       ProjectRefusal::None},
      {"on: asked the released", true, kReleased, u"c:/line/released.WQF", u"", false, kReleased.path, false,
       ProjectRefusal::None},
      {"on: asked another", true, kReleased, u"C:\\Other.wqf", u"", false, kReleased.path, false,
       ProjectRefusal::NotTheReleased},
      {"on: nothing released", true, std::nullopt, u"", u"C:\\B.wqf", true, u"", false,
       ProjectRefusal::NothingReleased},
      {"on: released without path", true, ReleasedProject{}, u"", u"", false, u"", false,
       ProjectRefusal::NothingReleased},
  };
  // The row asking for c:/line/released.WQF shows that paths match whatever their case or slashes,
  // and that the choice carries the released spelling, not the asked one.
  for (const auto& c : cases) {
    ProjectAsk ask;
    ask.operatorMode = c.operatorMode;
    ask.asked = c.asked;
    ask.remembered = c.remembered;
    ask.rememberedExists = c.rememberedExists;
    ask.defaultProject = u"D.wqf";
    const ProjectChoice choice = ChooseProject(ask, c.released);
    EXPECT_EQ(choice.refusal, c.refusal) << c.scenario;
    // A refused choice promises no path, so the path column counts only in the rows without a
    // refusal; isDefault is compared in all rows.
    if (c.refusal == ProjectRefusal::None) EXPECT_EQ(choice.path, c.path) << c.scenario;
    EXPECT_EQ(choice.isDefault, c.isDefault) << c.scenario;
  }
}

TEST(ReleasedProject, AReleasedFileWhoseProductChangedIsRefused) {
  EXPECT_EQ(CheckLoadedProject(true, kReleased, u"1a2b3c4d"), ProjectRefusal::None);
  // The path is the released one, but ffffffff is not 1a2b3c4d. The last line repeats the mismatch
  // with operator mode off, where it does not matter.
  EXPECT_EQ(CheckLoadedProject(true, kReleased, u"ffffffff"), ProjectRefusal::ReleasedChanged);
  EXPECT_EQ(CheckLoadedProject(true, std::nullopt, u"1a2b3c4d"), ProjectRefusal::NothingReleased);
  EXPECT_EQ(CheckLoadedProject(false, kReleased, u"ffffffff"), ProjectRefusal::None);
}

TEST(ReleasedProject, EveryRefusalHasItsMessage) {
  for (const ProjectRefusal refusal : {ProjectRefusal::NothingReleased, ProjectRefusal::NotTheReleased,
                                       ProjectRefusal::ReleasedMissing, ProjectRefusal::ReleasedChanged}) {
    // rfind from position 0 can match only at the start, so 0 means that the key begins with IDS_.
    EXPECT_EQ(Text(ProjectRefusalKey(refusal)).rfind(u"IDS_", 0), 0u);
  }
}

}  // namespace
}  // namespace tesvar::core
