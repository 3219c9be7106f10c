// Process-wide objects of the stream exports.
#include "stream/StreamHandles.h"

const std::u16string BootRoot = u"/boot";
const std::u16string ArchiveExtension = u".vek";
ArchiveRegistry TheArchiveRegistry;
