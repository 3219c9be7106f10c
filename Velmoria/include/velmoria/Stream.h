#pragma once
// Stream exports and the StreamHandle record every module reads and writes
// game data through.
#include <cstdint>

#include "velmoria/Export.h"

struct StreamHandle;

typedef int (*StreamReleaseProc)(StreamHandle* handle);
typedef int (*StreamSeekProc)(StreamHandle* handle, int32_t offset, int origin);
typedef int64_t (*StreamTellProc)(StreamHandle* handle);
typedef uint32_t (*StreamReadProc)(StreamHandle* handle, void* buffer, uint32_t bytes);
typedef uint32_t (*StreamWriteProc)(StreamHandle* handle, const void* buffer, uint32_t bytes);
typedef int64_t (*StreamGetSizeProc)(StreamHandle* handle);
typedef const WCHAR* (*StreamGetNameProc)(StreamHandle* handle);

// Open modes of OpenStream.
enum StreamOpenMode : int {
  StreamRead = 1,
  StreamWrite = 2,          // created or emptied
  StreamReadWrite = 3,      // existing file
  StreamReadWriteAppend = 4 // created when missing, positioned at its end
};

// The slots come first; the engine keeps its own data behind them (name,
// reference count, mode and the shared stream), which no other module reads.
struct StreamHandle {
  StreamReleaseProc Release;
  StreamSeekProc Seek;
  StreamTellProc Tell;
  StreamReadProc Read;
  StreamWriteProc Write;
  StreamGetSizeProc GetSize;
  StreamGetNameProc GetName;
};

VELMORIA_API int InitializeStream();
VELMORIA_API void TerminateStream();
VELMORIA_API StreamHandle* OpenStream(const WCHAR* path, int mode);
VELMORIA_API void CloseStream(StreamHandle* handle);
