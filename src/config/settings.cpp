// The process-wide settings and the two tables by extension. Reading starts from the
// defaults every time, so a file that leaves a key out gets the default for it.
#include "config/settings.h"

#include "platform/dos_file.h"

SettingsRecord Settings;
uint8_t FileSearchAttr = 0;
uint8_t DirSearchAttr = 0;
int FileColourCount = 0;
ColourRow FileColourTable[kTableRows];
int ExtensionCount = 0;
ExtensionRow ExtensionTable[kTableRows];

namespace {

constexpr uint8_t kFileAttrVisible = kAttrReadOnly | kAttrSystem | kAttrArchive;
constexpr uint8_t kDirAttrVisible = kAttrReadOnly | kAttrSystem | kAttrDirectory;

void ClearTables() {
  FileColourCount = 0;
  ExtensionCount = 0;
  for (ColourRow& row : FileColourTable) row = ColourRow();
  for (ExtensionRow& row : ExtensionTable) row = ExtensionRow();
}

}  // namespace

void DeriveSearchMasks() {
  uint8_t hidden = Settings.ShowSysHid ? kAttrHidden : 0;
  FileSearchAttr = kFileAttrVisible | hidden;
  DirSearchAttr = kDirAttrVisible | hidden;
}

void ResetSettings() {
  Settings = SettingsRecord();
  ClearTables();
  DeriveSearchMasks();
}
