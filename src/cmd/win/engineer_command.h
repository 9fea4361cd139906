#pragma once
// TesvarCmd engineer set-password: sets or changes the engineer password of
// this installation, asked at the console and never taken from the command
// line. The exit code.
namespace tesvar::cmd {

int SetEngineerPassword();

}  // namespace tesvar::cmd
