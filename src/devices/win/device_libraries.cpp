#include "devices/win/device_libraries.h"

#include <windows.h>

#include <cstring>

#include "wnd/win_text.h"

namespace tesvar {

namespace {

ChipDataLibrary g_chipData;
WriterLibrary g_writer;

struct Export {
  const char* name;
  void* slot;  // address of a function-pointer member
};

template <typename Fn>
Export Bind(const char* name, Fn& slot) {
  return {name, &slot};
}

// Loaded by full path, never by a relative name the search order could
// resolve elsewhere; the library's own dependencies are found beside it.
// A module is kept only when every export bound; it is never unloaded.
template <size_t N>
bool LoadAndBind(const Text& path, const Export (&exports)[N]) {
  HMODULE module = LoadLibraryExW(wnd::W(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return false;
  for (const Export& e : exports) {
    FARPROC proc = GetProcAddress(module, e.name);
    if (proc == nullptr) {
      FreeLibrary(module);
      return false;
    }
    std::memcpy(e.slot, &proc, sizeof proc);
  }
  return true;
}

}  // namespace

LibraryLoad LoadDeviceLibraryFiles(const Text& systemFolder) {
  WriterLibrary writer;
  const Export writerExports[] = {
      Bind("ZVQ_InitialBrevant", writer.initialBrevant),
      Bind("ZVQ_GetWriterInformation", writer.getWriterInformation),
      Bind("ZVQ_UpdateFirmware", writer.updateFirmware),
      Bind("ZVQ_ExecuteWriterAction", writer.executeWriterAction),
      Bind("ZVQ_GetMessage", writer.getMessage),
      Bind("ZVQ_UpdateFirmwareEx", writer.updateFirmwareEx),
  };
  if (!LoadAndBind(systemFolder + u"\\Brevant.dll", writerExports)) return LibraryLoad::WriterLibraryRefused;

  ChipDataLibrary chip;
  const Export chipExports[] = {
      Bind("KPX_InitialOrdalis", chip.initialOrdalis),
      Bind("KPX_NewFile", chip.newFile),
      Bind("KPX_GetSupportWriters", chip.getSupportWriters),
      Bind("KPX_UpdateCoverData", chip.updateCoverData),
      Bind("KPX_ReleaseData", chip.releaseData),
      Bind("KPX_GetMCU_Count", chip.getMcuCount),
      Bind("KPX_GetMCU_Name", chip.getMcuName),
      Bind("KPX_LoadFile", chip.loadFile),
      Bind("KPX_SaveFile", chip.saveFile),
      Bind("KPX_CovertData", chip.covertData),
  };
  if (!LoadAndBind(systemFolder + u"\\Ordalis.dll", chipExports)) return LibraryLoad::ChipDataLibraryRefused;

  g_writer = writer;
  g_chipData = chip;
  return LibraryLoad::Loaded;
}

const ChipDataLibrary& ChipData() { return g_chipData; }
const WriterLibrary& Writer() { return g_writer; }

}  // namespace tesvar
