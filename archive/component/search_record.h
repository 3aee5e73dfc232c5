// The component's search record TZAArchiveItem over the core's search: the
// record holds the search's state between FindFirst and FindNext, and
// describes each item found.
#pragma once

#include "archive/select/selector.h"
#include "morvane/zip_archiver.h"

namespace morvane {

struct TDirItem;

// The search a record's Handle holds.
TZASearch SearchOf(const TInternalSearchRec& Handle);
// Keeps Search in Handle, for the next step.
void KeepSearch(const TZASearch& Search, TInternalSearchRec& Handle);
// Fills the record's descriptive fields with item Item. A search walks
// every item with one record, whose strings keep their capacity from item
// to item.
void FillSearchRecord(const TDirItem& Item, TZAArchiveItem& F);

}  // namespace morvane
