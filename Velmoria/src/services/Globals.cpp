// The engine library's process-wide objects.
//
// They are all defined in this one file, in the order below, so that they
// are built in this order when the library is loaded and destroyed in the
// reverse order when the process ends. Objects of other engine areas belong
// here too, at their place in the list. Every other global of the engine is
// a constant or a plain value that needs no construction.
//
//   1. RootLayerLock          the lock of the root layer (display, frame loop)
//   2. "/boot"                root of archive lookups            (archives)
//   3. TheScripter            the script module binding and its thread
//   4. TheSoundModule         the sound module binding
//   5. ".vek"                 the archive extension              (archives)
//   6. the archive registry                                      (archives)
//   7. TheDebugInfo           the engine information object (class DebugInfo):
//                             overlay flags, frame pacer, layer registry
//   8. the library entry      EngineDllMain: built last, destroyed first
#include "services/Globals.h"

#include "scripter/Scripter.h"
#include "services/DebugInfoObject.h"
#include "stream/StreamHandles.h"

// 1.
RecursiveLock RootLayerLock;

// 2.
const std::u16string BootRoot = u"/boot";

// 3.
ScripterModule TheScripter;

// 4.
SoundModule TheSoundModule;

// 5.
const std::u16string ArchiveExtension = u".vek";

// 6.
ArchiveRegistry TheArchiveRegistry;

// 7.
DebugInfo TheDebugInfo;

// 8. The library entry runs after every object above was built (process
// attach) and before any of them is destroyed (process detach).
namespace {

struct EngineEntry {
  EngineEntry() { EngineDllMain(GetEngineModule(), DLL_PROCESS_ATTACH, nullptr); }
  ~EngineEntry() { EngineDllMain(GetEngineModule(), DLL_PROCESS_DETACH, nullptr); }
};

EngineEntry TheEngineEntry;

}  // namespace
