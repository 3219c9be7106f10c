// The plug-in's exports and its library entry. A movie layer cannot serve as
// a template, and the plug-in keeps no manager: there is no Initialize,
// Terminate, GetTemplateSize or InitTemplate.
#include <windows.h>

#include <velmoria/Export.h>
#include <velmoria/PluginLibrary.h>

#include "MovieLayer.h"

MODULE_EXPORT Layer* InstantiationLayer(int x, int y, int width, int height) {
  return pellam::Instantiate(x, y, width, height);
}

namespace {

PluginLibraryEntry Entry;

}  // namespace
