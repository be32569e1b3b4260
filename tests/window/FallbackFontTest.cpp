#include <gtest/gtest.h>

#include <QFontInfo>

#include "QStringPrinter.h"
#include "window/Unit1.h"

namespace {

// DejaVu Sans is wider than the face the layout was drawn for: "Выберите словарь" takes 97 pixels of
// its label's 95 at 10 px, and 90 at 9.
TEST(FallbackFont, windowFont_isTheSansFaceAtNinePixels) {
    TForm1 form;
    const QFontInfo shown(form.font());
    EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(shown.pixelSize(), 9);
}

}  // namespace
