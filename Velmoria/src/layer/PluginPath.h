#pragma once
// The plug-in folder and the one path builder of every module the engine
// loads from it: layer plug-ins, the script module and the sound module.
// Also the bounded copy shared by the engine's 260-character name buffers.
#include <string>

#include <windows.h>

// Engine name buffers (plug-in folder, module names) hold 259 characters
// and a terminator.
constexpr int kNameCapacity = MAX_PATH;

// Copies at most 259 characters of name into a name buffer; 0 when the
// whole name fitted, 1 when it was cut. A null name changes nothing (1).
int CopyEngineName(WCHAR (&buffer)[kNameCapacity], const WCHAR* name);

// The plug-in folder ("./plugin/" until SetPluginPath).
const WCHAR* GetPluginPathInternal();
// 0 when the folder fitted, 1 when cut or null (a null folder is refused).
int SetPluginPathInternal(const WCHAR* folder);

// Plug-in folder + name + extension. The folder is joined with no separator
// of its own, so a folder set by SetPluginPath ends in a slash.
std::u16string BuildPluginPath(const WCHAR* name, const WCHAR* extension);

// The path of a script or sound module file (its name carries its own
// extension), cut to 259 characters as the module buffers are.
std::u16string BuildModulePath(const WCHAR* fileName);
