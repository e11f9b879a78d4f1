// The settings record, the two tables by extension and the input histories: filled once at
// start-up from the INI file, written back at a normal end.
#pragma once

#include <cstdint>
#include <string>

struct SettingsRecord {
  std::string ComputerName;
  uint16_t MouseSolidPic = 0;
  uint16_t MouseSolidMask = 0;
  uint16_t MouseInvisPic = 0;
  uint16_t MouseInvisMask = 0;
  uint8_t SortType = 0;
  bool SortAscending = false;
  int32_t SureSize = 0;
  bool ShowSysHid = false;
};

extern SettingsRecord Settings;
extern uint8_t FileSearchAttr;  // allowed attributes of file passes: 25h, or 27h with hidden
extern uint8_t DirSearchAttr;   // allowed attributes of directory passes: 15h, or 17h

constexpr int kTableRows = 50;
struct ColourRow {
  std::string Ext;
  uint8_t Colour = 0;
};
struct ExtensionRow {
  std::string Ext;
  std::string Program;
};
extern int FileColourCount;
extern ColourRow FileColourTable[kTableRows];
extern int ExtensionCount;
extern ExtensionRow ExtensionTable[kTableRows];

// Sets FileSearchAttr and DirSearchAttr from ShowSysHid.
void DeriveSearchMasks();
// Every setting at its default, both tables empty, the masks derived (the start of a run).
void ResetSettings();
