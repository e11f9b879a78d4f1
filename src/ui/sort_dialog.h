// The sort dialog: picks the sort key and the direction, then sorts the list again.
#pragma once

void SortDialog();
