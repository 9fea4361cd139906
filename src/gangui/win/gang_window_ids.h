#pragma once
// The gang window's controls and commands, shared with the tests that drive it.
namespace tesvar::gangui {

inline constexpr int kIdProject = 100;     // the project: file, code, formats, fingerprint
inline constexpr int kIdTotals = 101;      // the line's totals and the lot's progress
inline constexpr int kIdProgramAll = 102;  // one press for every ready site
inline constexpr int kIdStatus = 103;      // the window's last message

inline constexpr int kIdOpenProject = 200;
inline constexpr int kIdExit = 201;
inline constexpr int kIdSignIn = 202;
inline constexpr int kIdSignOut = 203;

// Site n's controls: kIdTileBase + n * kIdTileStride + one of the parts.
inline constexpr int kIdTileBase = 1000;
inline constexpr int kIdTileStride = 10;
inline constexpr int kTileFrame = 0;
inline constexpr int kTileName = 1;
inline constexpr int kTilePicture = 2;
inline constexpr int kTileSerial = 3;
inline constexpr int kTileCounts = 4;
inline constexpr int kTileStatus = 5;
inline constexpr int kTileButton = 6;
inline constexpr int kMostTiles = 8;

constexpr int TileId(int site, int part) { return kIdTileBase + site * kIdTileStride + part; }

}  // namespace tesvar::gangui
