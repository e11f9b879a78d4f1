/*
 * Keeps the last key handled so that, once the loop closes, Enter can be told from other closing
 * keys.
 */
#include "search/search_band.h"

#include "filelist/file_list_store.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "ui/keys.h"
#include "ui/list_view.h"

bool RunSearchBand(const std::function<bool(const DialogKey&)>& handle) {
  ShowTextCursor();
  DialogKey last;
  RunDialogLoop([&](const DialogKey& key) {
    last = key;
    return handle(key) ? DialogStep::Close : DialogStep::Continue;
  });
  HideTextCursor();
  // An extended key with the same code does not count as Enter.
  return !last.extended && last.code == keys::kEnter;
}

void ClearListForSearch() {
  DrawList(EntryCount + 1, EntryCount);
  HideMouse();
}
