#include <gtest/gtest.h>

#include "support/RowName.h"
#include "window/ScreenPlacement.h"

namespace {

// Screens in the pixels that Qt lays windows out in: a scaled screen has its size divided by its scale.
struct Screen {
    const char* name;
    QRect available;
    QPoint placed;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class ScreenPlacement : public ::testing::TestWithParam<Screen> {};

// The window's frame as laid out, with no window manager's frame around it.
const QRect laidOut(QPoint(310, 141), QSize(217, 513));

TEST_P(ScreenPlacement, bringsAllOfTheWindowOntoTheScreen) {
    const QPoint placed = placeOnScreen(laidOut, GetParam().available);
    EXPECT_EQ(placed, GetParam().placed) << "at " << placed.x() << ", " << placed.y();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenPlacement,
    ::testing::Values(Screen{"roomyScreen_keepsTheLaidOutPlace", QRect(0, 0, 1024, 768), QPoint(310, 141)},
                      // 1366 × 768 at 125 %, and 1280 × 1024 at 175 %: moved up, no further than needed.
                      Screen{"scaled125On1366x768_movesUp", QRect(0, 0, 1093, 614), QPoint(310, 101)},
                      Screen{"scaled175On1280x1024_movesUp", QRect(0, 0, 731, 585), QPoint(310, 72)},
                      Screen{"panelAtTheBottom_movesAboveIt", QRect(0, 0, 1093, 582), QPoint(310, 69)},
                      Screen{"narrowScreen_movesLeft", QRect(0, 0, 480, 800), QPoint(263, 141)},
                      Screen{"secondScreen_movesOntoIt", QRect(1366, 0, 1093, 614), QPoint(1366, 101)},
                      Screen{"lowerThanTheWindow_keepsItsTopOnScreen", QRect(0, 40, 800, 400),
                             QPoint(310, 40)}),
    RowName{});

}  // namespace
