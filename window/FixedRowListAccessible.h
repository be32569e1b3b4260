#pragma once

// Makes every FixedRowListView readable to screen readers from the first time one asks: a list whose
// children are its rows, each a list item named by its text, selectable, and marked selected and
// focused as the view shows it; the list also answers as a one-column table, which is how assistive
// technologies ask it for its row count and its selected row. Rows are made for a reader only when
// it asks for them, and read from the model each time, so they never show a word the list no longer
// holds at that place. Safe to call any number of times.
void installFixedRowListAccessibility();
