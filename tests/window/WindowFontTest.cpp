#include <gtest/gtest.h>

#include "FormTesting.h"
#include "window/Unit1.h"

namespace {

// Built into two test programs, one with the font set that the program is installed with and one
// whose font set lacks Liberation Sans, as each process keeps the font set it started with. Either
// way, the window's texts fit at its size, and not one pixel larger, up to the 11 pixels the layout
// was drawn for.
TEST(WindowFont, size_isTheLargestAtWhichEveryTextFits) {
    TForm1 form;
    EXPECT_EQ(textsThatDoNotFit(form), QStringList());
    QFont font = form.font();
    ASSERT_LE(font.pixelSize(), 11);
    if (font.pixelSize() == 11) return;
    font.setPixelSize(font.pixelSize() + 1);
    form.setFont(font);
    EXPECT_NE(textsThatDoNotFit(form), QStringList());
}

}  // namespace
