#pragma once

#include <QFont>

class QWidget;

// The face and size the layout was drawn for: an 8-point face at 96 dpi, 11 pixels high. Liberation
// Sans at that size, fully hinted so that its advances fall on whole pixels, fits every text in its
// control; the labels were sized to their texts and have not one pixel to spare. Where the font set
// has no Liberation Sans, this names the sans face that it falls back to.
[[nodiscard]] QFont windowFont();

// Fits `window`'s texts to their controls (see fitWindowFontToTexts) where its font is not the face
// the layout was drawn for but the one the font set falls back to.
void fitFallbackFontToTexts(QWidget& window);

// Makes `window`'s font as large as it can be, up to the pixel size it has, with each label, button
// and line edit text, and each item of a combo box in its edit field, fitting inside its control as
// the style lays the control out. Leaves the font as it is when it fits already. The font must be
// sized in pixels, as windowFont() is.
void fitWindowFontToTexts(QWidget& window);
