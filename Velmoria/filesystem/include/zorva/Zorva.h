#pragma once
// The stream, file-system and archive library.
#include "vek/VEKFileSystem.h"
#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"
#include "zorva/FileSystemInstance.h"
#include "zorva/MemoryStream.h"
#include "zorva/OSNativeFileSystem.h"
#include "zorva/StreamInstance.h"
#include "zorva/TmpFileSystem.h"
