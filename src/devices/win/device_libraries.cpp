#include "devices/win/device_libraries.h"

#include <windows.h>

#include <cstring>

#include "devices/export_names.h"
#include "common/win/win_text.h"

namespace tesvar {

namespace {

ChipDataLibrary g_chipData;
WriterLibrary g_writer;

struct Export {
  const char* name;
  // Points into the caller's local table, which must outlive the LoadAndBind call.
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
      // Slots bound before this one now hold addresses in a module being freed. That is harmless
      // only because the caller returns without copying its local table.
      FreeLibrary(module);
      return false;
    }
    // The slot has lost its function type, so the address is copied as raw bytes; the member must
    // be a plain function pointer of the same size as FARPROC.
    std::memcpy(e.slot, &proc, sizeof proc);
  }
  return true;
}

}  // namespace

LibraryLoad LoadDeviceLibraryFiles(const Text& systemFolder) {
  WriterLibrary writer;
  const Export writerExports[] = {
      Bind(devices::exports::kInitialBrevant, writer.initialBrevant),
      Bind(devices::exports::kGetWriterInformation, writer.getWriterInformation),
      Bind(devices::exports::kUpdateFirmware, writer.updateFirmware),
      Bind(devices::exports::kExecuteWriterAction, writer.executeWriterAction),
      Bind(devices::exports::kGetMessage, writer.getMessage),
      Bind(devices::exports::kUpdateFirmwareEx, writer.updateFirmwareEx),
  };
  if (!LoadAndBind(systemFolder + u"\\Brevant.dll", writerExports)) return LibraryLoad::WriterLibraryRefused;

  ChipDataLibrary chip;
  const Export chipExports[] = {
      Bind(devices::exports::kInitialOrdalis, chip.initialOrdalis),
      Bind(devices::exports::kNewFile, chip.newFile),
      Bind(devices::exports::kGetSupportWriters, chip.getSupportWriters),
      Bind(devices::exports::kUpdateCoverData, chip.updateCoverData),
      Bind(devices::exports::kReleaseData, chip.releaseData),
      Bind(devices::exports::kGetMcuCount, chip.getMcuCount),
      Bind(devices::exports::kGetMcuName, chip.getMcuName),
      Bind(devices::exports::kLoadFile, chip.loadFile),
      Bind(devices::exports::kSaveFile, chip.saveFile),
      Bind(devices::exports::kCovertData, chip.covertData),
  };
  if (!LoadAndBind(systemFolder + u"\\Ordalis.dll", chipExports)) return LibraryLoad::ChipDataLibraryRefused;

  // Plain copies without a lock, so loading must be finished before another thread calls
  // ChipData() or Writer().
  g_writer = writer;
  g_chipData = chip;
  return LibraryLoad::Loaded;
}

const ChipDataLibrary& ChipData() { return g_chipData; }
const WriterLibrary& Writer() { return g_writer; }

}  // namespace tesvar
