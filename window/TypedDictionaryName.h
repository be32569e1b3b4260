#pragma once

class QComboBox;

// Lets the dictionary name in `names` be typed as well as picked, exactly as typed: the combo box gets
// a line edit of its own, with no completion, next after it in the focus chain. Call it once the
// form's tab order is set and the combo box shows no item: made editable in the form, it would lay
// its item's text out for start-up to clear, and build its drop-down list, which can wait for the
// first drop-down.
void makeDictionaryNameTypable(QComboBox& names);
