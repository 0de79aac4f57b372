// The shared placement rule of the windows: the wanted place where the window fits wholly,
// otherwise moved just enough to lie on the screen that holds the main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/Placement.h"

namespace vex {
namespace {

using Areas = std::vector<TBounds>;

// Two monitors side by side: 1600 x 1000 on the left, a 1920 x 1080 one on its right.
const Areas kTwoScreens = {{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}};

// One row of the table: the screens, the main window and the wanted bounds go in, and only the
// expected corner is listed because width and height must come back unchanged.
struct PlaceCase {
  const char* name;
  Areas areas;     // available areas of the screens
  // Rows written with {} here have no main window, and their expected results follow the screen
  // that holds the wanted place instead.
  TBounds anchor;  // the main window
  TBounds wanted;  // the place the window's own rule gives, with its frame size
  int left, top;   // where it goes
};

// gtest uses this overload to print a parameter, so a failing row is reported by its name rather
// than as raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Each wanted bounds should come back either untouched or shifted along an axis only by its
// overrun, as in BelowTheMainWindowPastAPanel where bottom 385 + 400 = 785 passes 740 and the top
// becomes 340.
TEST_P(PlaceTest, KeepsTheWantedPlaceOrMovesJustEnough) {
  const PlaceCase& c = GetParam();
  // On 1366 the wanted left 895 plus width 1053 ends at 1948, past 1366, so the expected left is
  // 1366 - 1053 = 313, while top 50 fits and is kept; on two screens the main window at 2800 sits
  // on the second screen, which ends at 1600 + 1920 = 3520, so 3495 becomes 3520 - 1053 = 2467.
  const TBounds b = PlaceOnScreen(c.wanted, c.anchor, c.areas);
  EXPECT_EQ(b.Left, c.left);
  EXPECT_EQ(b.Top, c.top);
  // Height is checked too, since the WiderAndTallerThanTheScreen row shows an oversized window is
  // moved to the area's corner, not shrunk.
  EXPECT_EQ(b.Width, c.wanted.Width) << "the size is kept";
  EXPECT_EQ(b.Height, c.wanted.Height);
}

// The port window is 1053 px wide beside a 680 px main window moved to 200, 50.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceTest,
    ::testing::Values(
        PlaceCase{"MainWindowFitsAtItsPlace", {{0, 0, 1366, 768}}, {}, {200, 50, 690, 330}, 200, 50},
        PlaceCase{"BesideTheMainWindowOn1366",
                  {{0, 0, 1366, 768}},
                  {200, 50, 690, 330},
                  {895, 50, 1053, 620},
                  313,
                  50},
        PlaceCase{"BesideTheMainWindowOn1600",
                  {{0, 0, 1600, 1000}},
                  {200, 50, 690, 330},
                  {1038, 50, 1053, 620},
                  547,
                  50},
        PlaceCase{"BesideTheMainWindowOn1920",
                  {{0, 0, 1920, 1080}},
                  {200, 50, 690, 330},
                  {895, 50, 1053, 620},
                  867,
                  50},
        PlaceCase{"FitsExactlyAtTheRightEdge", {{0, 0, 1600, 1000}}, {}, {547, 50, 1053, 620}, 547, 50},
        PlaceCase{"OnePixelTooFarRight", {{0, 0, 1600, 1000}}, {}, {548, 50, 1053, 620}, 547, 50},
        PlaceCase{"BelowTheMainWindowPastAPanel",
                  {{0, 0, 1366, 740}},
                  {200, 50, 690, 330},
                  {200, 385, 360, 400},
                  200,
                  340},
        PlaceCase{"TopPanelKeepsTheTitleBarReachable", {{0, 28, 1600, 972}}, {}, {100, 0, 400, 300}, 100, 28},
        PlaceCase{"LeftOfTheScreen", {{0, 0, 1366, 768}}, {}, {-50, 20, 400, 300}, 0, 20},
        PlaceCase{"WiderAndTallerThanTheScreen", {{0, 0, 1024, 768}}, {}, {300, 200, 1100, 800}, 0, 0},
        PlaceCase{"WiderOnlyKeepsItsTop", {{0, 0, 1024, 768}}, {}, {300, 200, 1100, 300}, 0, 200},
        PlaceCase{"StaysOnTheMainWindowsScreenInsteadOfSpanningTwo",
                  kTwoScreens,
                  {200, 50, 690, 330},
                  {895, 50, 1053, 620},
                  547,
                  50},
        PlaceCase{"FitsOnTheSecondScreenWithTheMainWindow",
                  kTwoScreens,
                  {1700, 50, 690, 330},
                  {2395, 50, 1053, 620},
                  2395,
                  50},
        PlaceCase{"PastTheRightOfTheSecondScreen",
                  kTwoScreens,
                  {2800, 50, 690, 330},
                  {3495, 50, 1053, 620},
                  2467,
                  50},
        PlaceCase{"SecondScreenIsTallerThanTheFirst",
                  kTwoScreens,
                  {1700, 600, 690, 330},
                  {1700, 935, 360, 100},
                  1700,
                  935},
        PlaceCase{"NoMainWindowUsesTheScreenOfThePlace", kTwoScreens, {}, {3300, 1000, 400, 300}, 3120, 780},
        PlaceCase{"ScreenLeftOfThePrimary",
                  {{-1280, 0, 1280, 1024}, {0, 0, 1600, 1000}},
                  {-1200, 100, 690, 330},
                  {-505, 100, 1053, 620},
                  -1053,
                  100},
        PlaceCase{"NoScreenKeepsThePlace", {}, {200, 50, 690, 330}, {1038, 50, 1053, 620}, 1038, 50}),
    [](const auto& i) { return std::string(i.param.name); });

// The expected screen is an index into areas, with -1 when the list is empty.
struct ScreenCase {
  const char* name;
  Areas areas;
  TBounds window;
  int screen;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenOfTest : public ::testing::TestWithParam<ScreenCase> {};

// With 1500..1900 across the border at 1600 the window has 100 px on the first screen and 300 on
// the second, so 1 is expected, and a zero-sized window at 2000, 100 still counts as on the
// second.
TEST_P(ScreenOfTest, TheScreenThatHoldsTheWindow) {
  EXPECT_EQ(ScreenOf(GetParam().window, GetParam().areas), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenOfTest,
    ::testing::Values(ScreenCase{"WhollyOnTheFirst", kTwoScreens, {100, 100, 400, 300}, 0},
                      ScreenCase{"WhollyOnTheSecond", kTwoScreens, {2000, 100, 400, 300}, 1},
                      ScreenCase{"MostlyOnTheSecond", kTwoScreens, {1500, 100, 400, 300}, 1},
                      ScreenCase{"MostlyOnTheFirst", kTwoScreens, {1300, 100, 400, 300}, 0},
                      ScreenCase{"BelowBothNearestTheSecond", kTwoScreens, {2000, 1200, 400, 300}, 1},
                      ScreenCase{"EmptyWindowInsideTheSecond", kTwoScreens, {2000, 100, 0, 0}, 1},
                      ScreenCase{"NoScreens", {}, {0, 0, 400, 300}, -1}),
    [](const auto& i) { return std::string(i.param.name); });

// A 400 x 300 main window with a column of buttons on its right (A) and a row at its bottom (B).
struct ControlsCase {
  // Like PlaceCase, plus the rectangles of the main window's buttons in screen coordinates that a
  // placed window should avoid covering.
  const char* name;
  Areas areas;
  TBounds anchor;
  std::vector<TBounds> controls;
  TBounds wanted;
  int left, top;
};

void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.name; }

class OffControlsTest : public ::testing::TestWithParam<ControlsCase> {};

// For PushedOntoTheButtons the plain rule gives 1000 - 700 = 300, 0, which overlaps column A, so
// the expected place drops to the main window's bottom edge at 300 with left 300 kept.
TEST_P(OffControlsTest, KeepsOffTheMainWindowsControlsWhereThereIsRoom) {
  const ControlsCase& c = GetParam();
  // With no controls the result must match PlaceOnScreen, and with no screens the wanted place is
  // returned as given.
  const TBounds b = PlaceOffControls(c.wanted, c.anchor, c.controls, c.areas);
  EXPECT_EQ(b.Left, c.left);
  EXPECT_EQ(b.Top, c.top);
  EXPECT_EQ(b.Width, c.wanted.Width) << "the size is kept";
  EXPECT_EQ(b.Height, c.wanted.Height);
}

// One 1000 x 800 screen shared by most rows, so every overrun is measured against its right edge
// 1000 and bottom edge 800.
const Areas kSmall = {{0, 0, 1000, 800}};
const TBounds kMain = {0, 0, 400, 300};
// Column A spans x 300..380, y 50..250 and row B spans x 20..220, y 260..290, both inside the 400
// x 300 main window.
const std::vector<TBounds> kControls = {{300, 50, 80, 200}, {20, 260, 200, 30}};
// The same main window and controls shifted 600 px right, so a placed window can also go to its
// left.
const TBounds kMainRight = {600, 0, 400, 300};
const std::vector<TBounds> kControlsRight = {{900, 50, 80, 200}, {620, 260, 200, 30}};

// Beside kMainRight the clamped 500, 0 covers both controls; a 350 px height fits below since 300
// + 350 = 650 is at most 800, but 600 does not, so that row goes left to 600 - 500 = 100.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, OffControlsTest,
    ::testing::Values(
        ControlsCase{"FreeBesideTheMainWindowStays", kSmall, kMain, kControls, {405, 0, 500, 400}, 405, 0},
        ControlsCase{"OverThePanelButNoControlStays", kSmall, kMain, kControls, {30, 60, 200, 150}, 30, 60},
        ControlsCase{"PushedOntoTheButtonsGoesBelowTheMainWindow",
                     kSmall,
                     kMain,
                     kControls,
                     {405, 0, 700, 300},
                     300,
                     300},
        ControlsCase{
            "BelowIsNearerThanLeft", kSmall, kMainRight, kControlsRight, {1005, 0, 500, 350}, 500, 300},
        ControlsCase{
            "LeftWhenBelowHasNoRoom", kSmall, kMainRight, kControlsRight, {1005, 0, 500, 600}, 100, 0},
        // no place misses the button column: the row is kept free and as little of the column covered
        ControlsCase{
            "NoFreePlaceCoversTheFewestControls", kSmall, kMain, kControls, {405, 0, 700, 600}, 300, 200},
        ControlsCase{
            "AsLargeAsTheScreenStaysAtTheCorner", kSmall, kMain, kControls, {405, 0, 1000, 800}, 0, 0},
        ControlsCase{"OnTheSecondScreenWithTheMainWindow",
                     {{0, 0, 1000, 800}, {1000, 0, 1000, 800}},
                     {1000, 0, 400, 300},
                     {{1300, 50, 80, 200}, {1020, 260, 200, 30}},
                     {1405, 0, 700, 300},
                     1300,
                     300},
        ControlsCase{"NoControlsIsPlaceOnScreen", kSmall, kMain, {}, {405, 0, 700, 300}, 300, 0},
        ControlsCase{"NoScreenKeepsThePlace", {}, kMain, kControls, {405, 0, 700, 300}, 405, 0}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vex
