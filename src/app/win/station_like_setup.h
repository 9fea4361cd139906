#pragma once
// The programs beside the station window (TesvarCmd, TesvarGang) set the
// application object up as the window's start does: the same Setting.ini,
// profile and folders, whatever their own file is called, and counts that
// reach the profile the moment they change. Nothing else of the window's
// profile is written.

namespace tesvar {

void SetUpLikeTheStation();

}  // namespace tesvar
