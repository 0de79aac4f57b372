// The ISA-18.1 sequence configurator driven as its window would drive it.
#include "config/IsaMaps.h"
#include "tests/CaseName.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>

namespace vex {
namespace {

// Drives the sequence configurator TIsaMaps1 the way its window would. The fixture sets it up for
// a model and variant through SetupForModel. Tests then call the presets, Reload, SelectChannels,
// ListChange, EditChange, OptionClick, DelayChange and StepClick, and check the bitmaps in Eep,
// the per-input ChnLines and which lists, boxes and fields are enabled or ticked. ReadOpt copies
// field text into Eep and throws Exception on a bad field, and WriteOpt shows Eep back in the
// fields; SaveIni/LoadIni and ReadIsa/WriteIsa with the word helpers carry Eep to and from an ini
// section and each model's record. Where Eep is set by hand, tests call WriteOpt and then Reload
// before reading lines or enabling.
class IsaMapsTest : public ::testing::Test {
 protected:
  // Configurator under test; SetUpModel may be called several times in one test to switch it to
  // another model or variant.
  TIsaMaps1 isa;
  // Outside edit boxes handed to SetupForModel; DefaultT writes the preset's group A detection and
  // group B clearance values into them as "5" and "20".
  TEdit det{"Detection <3~250mS>:"}, clr{"Clearance <3~250ms>:"};
  // Passes the fixture's two edits to SetupForModel; it throws Exception for a model without
  // sequences, so a test can expect that throw from this call.
  void SetUpModel(TVexModel m, int appSof) { SetupForModel(isa, m, appSof, &det, &clr); }
  // Reads a key of section "S"; GetValue returns the null default when the key is absent, and that
  // is turned into "<missing>" so absence compares as a string.
  std::string Key(const CSimpleIniA& doc, const char* key) const {
    const char* v = doc.GetValue("S", key, nullptr);
    return v ? v : "<missing>";
  }
};

// ---- presets and channel lines ---------------------------------------------------------

TEST_F(IsaMapsTest, DefaultTReadsRingbackOnEveryInput) {
  // Vex324 variant 8 has 24 inputs with inversion, dimmer and delays enabled, as the SetupTest
  // table lists.
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  // at(0) checks the index before the size is asserted below, so an empty list fails cleanly
  // instead of reading out of range.
  EXPECT_EQ(isa.ChnLines.at(0), "01 = R-10 = R2A1N.R1A1.R½SNM.RSSN");
  ASSERT_EQ(isa.ChnLines.size(), 24u);
  // Every input carries the same sequence text; substr(2) drops the two-digit input number so one
  // expected tail serves all 24 lines.
  for (int n = 1; n <= 24; ++n)
    EXPECT_EQ(isa.ChnLines[n - 1].substr(2), " = R-10 = R2A1N.R1A1.R½SNM.RSSN") << n;
  // The outside edits mirror GraDet and GrbClr, checked as 5 and 20 below.
  EXPECT_EQ(det.Text(), "5");
  EXPECT_EQ(clr.Text(), "20");
  EXPECT_EQ(isa.Eep.TstBtn, 7);
  EXPECT_EQ(isa.Eep.HrnBtn, 7);
  EXPECT_EQ(isa.Eep.GraDet, 5);
  EXPECT_EQ(isa.Eep.GrbClr, 20);
  // The preset sets all 48 bits of the alarm red map, twice the 24 inputs of this model;
  // SaveIniAfterPresetKeepsWideValues relies on this.
  EXPECT_EQ(isa.Eep.AlmRed, 0xFFFFFFFFFFFFull);
  EXPECT_EQ(isa.Eep.AlmGrn, 0u);
  EXPECT_EQ(isa.Edits[edDimBrg].Text(), "1");
  // Delays are shown in milliseconds with a space and the unit "mS"; whole seconds switch to "S",
  // as DefaultN shows below.
  EXPECT_EQ(isa.Delays[dlGraDet].Text(), "5 mS");
  EXPECT_EQ(isa.Delays[dlGraClr].Text(), "20 mS");
  // Toggle Silence is ticked while the horn buzzer box stays unticked.
  EXPECT_TRUE(isa.Boxes[obHrnTog].Checked());
  EXPECT_FALSE(isa.Boxes[obHrnBuz].Checked());
}

// DefaultA is called without DefaultT first, yet input 01 still reads the T text with one
// character changed, so the A preset lays its values over T's.
TEST_F(IsaMapsTest, DefaultAAndNBuildOnT) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultA();
  EXPECT_EQ(isa.Eep.AckRo1, 0xFFFFFFFFFFFFull);
  EXPECT_EQ(isa.Eep.TstBtn, 1);
  EXPECT_EQ(isa.Eep.HrnBtn, 9);
  EXPECT_EQ(isa.ChnLines[0], "01 = R-10 = R2A1N.R1A1.R½S1M.RSSN");
  // HrnBtn 9 sets bit 1 (toggle silence) and bit 8; with bit 1 set the buzzer box becomes enabled,
  // the rule HornBuzzerFollowsToggleSilence checks on its own.
  EXPECT_TRUE(isa.Boxes[obHrnBuz].Enabled);  // Toggle Silence ticked

  // DefaultN goes on top of A: it clears the acknowledged relay map and sets delays of 10000 and
  // 1000 ms, shown as "10 S" and "1 S".
  isa.DefaultN();
  EXPECT_EQ(isa.Eep.AckRo1, 0u);
  EXPECT_EQ(isa.Eep.GraDet, 10000);
  EXPECT_EQ(isa.Eep.GraClr, 1000);
  // A group B count of 6 on 24 inputs covers the last six, inputs 19 to 24.
  EXPECT_EQ(isa.Eep.GrbChn, 6);
  EXPECT_EQ(isa.Eep.GrbDet, 10000);
  EXPECT_EQ(isa.Eep.GrbClr, 1000);
  EXPECT_EQ(isa.Delays[dlGraDet].Text(), "10 S");
  EXPECT_EQ(isa.Delays[dlGraClr].Text(), "1 S");
  // variant 8 has delays, dimmer and inversion: their panel boxes are ticked
  EXPECT_TRUE(isa.Boxes[obDlyPnl].Checked());
  EXPECT_TRUE(isa.Boxes[obDimPnl].Checked());
  EXPECT_TRUE(isa.Boxes[obInvMin].Checked());
  // group B covers inputs 19..24
  EXPECT_EQ(isa.ChnLines[18].substr(isa.ChnLines[18].size() - 3), ".DB");
  EXPECT_EQ(isa.ChnLines[17].find(".D"), std::string::npos);
  // ReadOpt turns the ticked panel boxes into option bits: 0x80 in GrpOpt and DimOpt and bit 8 in
  // TstBtn.
  isa.ReadOpt();
  EXPECT_EQ(isa.Eep.GrpOpt, 0x80);
  EXPECT_EQ(isa.Eep.DimOpt, 0x80);
  EXPECT_EQ(isa.Eep.TstBtn & 8, 8);
}

TEST_F(IsaMapsTest, DefaultNWithoutOptionalGroupsTicksNothing) {
  // Vex924 variant 0 enables neither delays, dimmer nor inversion, so DefaultN has no panel box to
  // tick.
  SetUpModel(TVexModel::Vex924, 0);
  isa.DefaultN();
  EXPECT_FALSE(isa.Boxes[obDlyPnl].Checked());
  EXPECT_FALSE(isa.Boxes[obDimPnl].Checked());
  EXPECT_FALSE(isa.Boxes[obInvMin].Checked());
}

// One channel-line case: a name, a function that sets Eep bits, and the expected line of input 01.
// Setting a map to 1 touches only bit 0, which is input 1.
struct LineCase {
  const char* what;
  void (*build)(tIsa18&);
  std::string line;  // of input 01
};

// gtest prints the case through this overload; with PrintToStringParamName the text from CaseName
// becomes the test's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << testing_names::CaseName(c.what); }

// Joins the fixture with a LineCase parameter, so each case gets a fresh configurator.
class ChannelLineTest : public IsaMapsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ChannelLineTest, DescribesTheSequence) {
  SetUpModel(TVexModel::Vex324, 8);
  // Clear starts from an all-zero map, so only the bits the case sets reach the line.
  isa.Clear();
  GetParam().build(isa.Eep);
  // WriteOpt before Reload shows the hand-set fields (HrnBtn, GraChn and others) in the boxes and
  // edits, the same order EnablingTest and RecordTrip use.
  isa.WriteOpt();
  // Reload rebuilds ChnLines and the derived bits from the current map.
  isa.Reload();
  EXPECT_EQ(isa.ChnLines[0], GetParam().line);
}

// With nothing lit, the line is the input number followed by "---" and has no " = " parts.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ChannelLineTest,
    ::testing::Values(LineCase{"unlit", [](tIsa18&) {}, "01 ---"},
                      LineCase{"automatic reset",
                               [](tIsa18& e) {
                                 // Chained assignment sets each named map to 1, lighting only
                                 // input 1 in those states.
                                 e.AlmRed = e.AlmBln = e.AlmBuz = e.AckRed = e.AutRes = 1;
                                 e.HrnBtn = 1;  // toggle silence
                               },
                               "01 = A = R1ANN.DSSN.RSSNA.DSSN"},
                      LineCase{"manual reset, silence interlock, inverted, delay group A",
                               [](tIsa18& e) {
                                 // Green alarm, solid flash and second relay, plus acknowledged
                                 // green with both relays; the silence interlock and input
                                 // inversion are also set for input 1.
                                 e.AlmGrn = e.AlmSld = e.AlmRo2 = e.AckGrn = e.AckRo1 = e.AckRo2 = e.SilLck =
                                     e.InpInv = 1;
                                 e.HrnBtn = 1;
                                 e.MomBlu = 1;   // momentary in blue, no flash
                                 e.GraChn = 12;  // Vex324 group A ends at input 12: inputs 1..12
                               },
                               "01 = M-06 = G½S2S.BSSN.GSSBM.DSSN.NC.DA"},
                      LineCase{"only the momentary state lit is custom",
                               [](tIsa18& e) {
                                 // Only the momentary state is lit, with red, green and blue all
                                 // set, and the line falls to "Custom" with no sequence letter.
                                 e.MomRed = e.MomGrn = e.MomBlu = 1;
                                 e.HrnBtn = 1;
                               },
                               "01 = Custom-04 = DSSNN.WSSN.DSSNM.DSSN"},
                      LineCase{"no toggle: options 01 and 02, alarm and ringback sound, same flash",
                               [](tIsa18& e) {
                                 // Alarm and ringback both sound and both blink with the same
                                 // flash, while the silence interlock is on.
                                 e.AlmRed = e.AlmBln = e.AlmBuz = e.AckRed = e.RngRed = e.RngBln = e.RngBuz =
                                     e.SilLck = 1;
                                 // With HrnBtn 0, toggle silence is off; the line then lists
                                 // options 01, 02, 08 and 11 after the letter R.
                                 e.HrnBtn = 0;
                               },
                               "01 = R-01-02-08-11 = R1ANS.DSSN.RSSNM.R1AN"}),
    ::testing::PrintToStringParamName());

// Changes through EditChange and OptionClick act at once: the option numbers in the line and the
// enabling of dependent boxes follow each keystroke without a Reload.
TEST_F(IsaMapsTest, DerivedOptionsFollowTheFields) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  // An alarm silence time of 30 goes into Eep.AlmTim and adds option "-07" to the line; it also
  // enables box obAasOt1.
  isa.EditChange(edAlmTim, "30");
  EXPECT_EQ(isa.Eep.AlmTim, 30);
  EXPECT_NE(isa.ChnLines[0].find("-07"), std::string::npos);
  EXPECT_TRUE(isa.Boxes[obAasOt1].Enabled);
  isa.EditChange(edAlmTim, "abc");  // not a number: option 07 off, field red, map keeps 30
  EXPECT_EQ(isa.ChnLines[0].find("-07"), std::string::npos);
  // RGB(0xFF, 0xA0, 0xA0) is the colour every refused field or delay takes in these tests.
  EXPECT_EQ(isa.Edits[edAlmTim].Color, RGB(0xFF, 0xA0, 0xA0));
  EXPECT_EQ(isa.Eep.AlmTim, 30);
  EXPECT_FALSE(isa.Boxes[obAasOt1].Enabled);
  // Ticking obDimAlm adds option 13, and below a non-zero ringback time adds option 09.
  isa.OptionClick(obDimAlm, true);
  EXPECT_NE(isa.ChnLines[0].find("-13"), std::string::npos);
  isa.EditChange(edRngTim, "5");
  EXPECT_NE(isa.ChnLines[0].find("-09"), std::string::npos);
}

// ---- selection editing ---------------------------------------------------------------------

TEST_F(IsaMapsTest, DifferingInputsShowNoSelectionAndAChoiceWritesOnlyTheSelection) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  // Bit k of a map is input k+1: 0b001 is input 1 and 0b110 is inputs 2 and 3.
  isa.Eep.AlmGrn = 0b001;  // input 1 green
  isa.Eep.AlmBlu = 0b110;  // inputs 2 and 3 blue
  isa.Reload();
  // SelectChannels takes 1-based input numbers; inputs 1 and 2 have different alarm colours here.
  isa.SelectChannels({1, 2});
  // When the selected inputs disagree, the list shows no item (index -1) and the swatch shows the
  // neutral clBtnFace.
  EXPECT_EQ(isa.List(isAlm, ipColor).ItemIndex, -1);
  EXPECT_EQ(isa.Swatch[isAlm], clBtnFace);
  // A choice writes the colour to the selected bits only. Red becomes 0b011 and those bits are
  // cleared from green and blue; input 3's blue bit is left, giving blue 0b100.
  isa.ListChange(isAlm, ipColor, lcRed);
  EXPECT_EQ(isa.Eep.AlmRed, 0b011u);
  EXPECT_EQ(isa.Eep.AlmGrn, 0u);
  EXPECT_EQ(isa.Eep.AlmBlu, 0b100u);  // input 3 untouched
  EXPECT_EQ(isa.List(isAlm, ipColor).ItemIndex, lcRed);
  // After the change the inputs agree, so the list shows red and the swatch its RGB value.
  EXPECT_EQ(isa.Swatch[isAlm], RGB(0xFF, 0, 0));
}

TEST_F(IsaMapsTest, OnlyTheChangedListWrites) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  // Input 1 has a solid acknowledged flash and input 2 a blinking one, so the acknowledged flash
  // list is blank for both together.
  isa.Eep.AckSld = 0b01;
  isa.Eep.AckBln = 0b10;
  isa.Eep.AckRed = 0b11;
  isa.Eep.AlmRed = 0b11;
  isa.Reload();
  isa.SelectChannels({1, 2});
  EXPECT_EQ(isa.List(isAck, ipFlash).ItemIndex, -1);
  // Writing the relay list sets both relay maps for both selected inputs; the flash maps are left
  // per input.
  isa.ListChange(isAck, ipRelay, 3);  // both outputs
  EXPECT_EQ(isa.Eep.AckRo1, 0b11u);
  EXPECT_EQ(isa.Eep.AckRo2, 0b11u);
  EXPECT_EQ(isa.Eep.AckSld, 0b01u);  // flash list kept per input
  EXPECT_EQ(isa.Eep.AckBln, 0b10u);
  // Lock item 1 sets the silence interlock bit for each selected input.
  isa.ListChange(isAlm, ipLock, 1);
  EXPECT_EQ(isa.Eep.SilLck, 0b11u);
}

// Every list change shows at once in the channel line and the descriptions of the selected
// inputs; the stored automatic-reset bits wait for the next Reload as before.
TEST_F(IsaMapsTest, ChannelLineFollowsEveryListChange) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  // One edit and the tail of input 01's line that it must leave, compared from the last " = " on.
  struct Case {
    TIsaState state;
    TIsaProp prop;
    int index;
    const char* code;  // the line's state codes after the change
  } cases[] = {{isAlm, ipColor, lcGreen, " = G2A1N.R1A1.R½SNM.RSSN"},
               {isAlm, ipSound, 0, " = G2S1N.R1A1.R½SNM.RSSN"},
               {isMom, ipColor, lcYellow, " = G2S1N.Y1A1.R½SNM.RSSN"}};
  // Only input 1 is selected, and each case builds on the one before: after the sound change the
  // momentary yellow keeps "G2S1N" in front.
  isa.SelectChannels({1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    isa.ListChange(c.state, c.prop, c.index);
    const std::string& line = isa.ChnLines[0];
    // rfind finds the last separator, so option numbers such as "R-10" in the middle of the line
    // are skipped.
    EXPECT_EQ(line.substr(line.rfind(" = ")), c.code) << line;
  }
  // after the acknowledged colour went to "Disabled" the line no longer reads a sequence letter
  isa.DefaultT();
  isa.SelectChannels({1});
  // lcBlack as the acknowledged colour is the "Disabled" choice; the line of input 1 turns to
  // "Custom".
  isa.ListChange(isAck, ipColor, lcBlack);
  EXPECT_EQ(isa.ChnLines[0].substr(0, 11), "01 = Custom") << isa.ChnLines[0];
  // Desc[2] is the ringback (R) description box; it must no longer be ticked for the selected
  // input.
  EXPECT_FALSE(isa.Desc[2].State == cbChecked) << "R- Ringback no longer ticked";
  EXPECT_EQ(isa.ChnLines[1].substr(0, 6), "02 = R") << "other inputs unchanged";
}

// Lists change only the maps; the automatic-reset bit is recomputed at Reload, which also sets the
// Isa* flag bits for input 1.
TEST_F(IsaMapsTest, RingbackColourClearsAutoResetAtReload) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  isa.Eep.AlmRed = isa.Eep.AckRed = 1;
  isa.Eep.AutRes = 1;
  isa.Reload();
  // A red alarm and red acknowledgement with automatic reset gives IsaAA1 set for input 1 after
  // Reload.
  EXPECT_EQ(isa.Eep.IsaAA1, 1u);
  isa.SelectChannels({1});
  isa.ListChange(isRng, ipColor, lcGreen);
  // A ringback colour does not clear AutRes at once; the next Reload clears it and sets IsaRR1
  // instead.
  EXPECT_EQ(isa.Eep.AutRes, 1u);  // not before the next Reload
  isa.Reload();
  EXPECT_EQ(isa.Eep.AutRes, 0u);
  EXPECT_EQ(isa.Eep.IsaRR1, 1u);
}

TEST_F(IsaMapsTest, InverseInputTickUntickAndGrey) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  // Only input 1 is inverted, so with inputs 1 and 2 selected the box is grayed.
  isa.Eep.InpInv = 0b01;
  isa.Reload();
  isa.SelectChannels({1, 2});
  EXPECT_EQ(isa.InpInvBox.State, cbGrayed);
  // A click while grayed flips each selected input on its own: 0b01 becomes 0b10.
  isa.InpInvClick(cbGrayed);  // toggles each
  EXPECT_EQ(isa.Eep.InpInv, 0b10u);
  // Checked sets every selected bit and Unchecked clears them, and the box then shows a plain
  // state again.
  isa.InpInvClick(cbChecked);
  EXPECT_EQ(isa.Eep.InpInv, 0b11u);
  EXPECT_EQ(isa.InpInvBox.State, cbChecked);
  isa.InpInvClick(cbUnchecked);
  EXPECT_EQ(isa.Eep.InpInv, 0u);
}

TEST_F(IsaMapsTest, DescriptionBoxesGreyWhenInputsDiffer) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  // Both inputs have red alarm and acknowledgement, but only input 1 has automatic reset.
  isa.Eep.AlmRed = isa.Eep.AckRed = 0b11;
  isa.Eep.AutRes = 0b01;
  isa.Reload();
  isa.SelectChannels({1, 2});
  // Desc is ordered A, M, R: A and M differ between the two inputs, so they are grayed, while
  // neither is ringback, so R is plainly unchecked.
  EXPECT_EQ(isa.Desc[0].State, cbGrayed);     // A
  EXPECT_EQ(isa.Desc[1].State, cbGrayed);     // M
  EXPECT_EQ(isa.Desc[2].State, cbUnchecked);  // R
  // Input 2 alone is not auto reset, so its M box reads checked.
  isa.SelectChannels({2});
  EXPECT_EQ(isa.Desc[1].State, cbChecked);
}

TEST_F(IsaMapsTest, SelectingAnInputOutsideTheListIsRefused) {
  // Vex308 has 8 inputs and a three-item colour list (SetupTest), so input 9, input 0 and colour
  // index 3 all lie outside and throw.
  SetUpModel(TVexModel::Vex308, 8);
  EXPECT_THROW(isa.SelectChannels({9}), Exception);
  EXPECT_THROW(isa.SelectChannels({0}), Exception);
  EXPECT_THROW(isa.ListChange(isAlm, ipColor, 3), Exception);  // red and green only
}

// ---- enabling rules --------------------------------------------------------------------

struct EnableCase {
  const char* what;
  // Each value is a colour index: bit 0 sets red and bit 1 sets green, so 1 is red, 2 green, 3
  // both and 0 unlit.
  int alm, ack, rng, mom;  // colour of input 1 in each state
  // When true HrnBtn is 1 (toggle silence), otherwise 0.
  bool toggle;
  // expected enabled: alm flash, ack colour, ack flash, lock, rng colour, rng flash, mom colour, mom flash,
  // reset
  bool e[9];
};

// Names each enabling case from its text for PrintToStringParamName.
void PrintTo(const EnableCase& c, std::ostream* os) { *os << testing_names::CaseName(c.what); }

class EnablingTest : public IsaMapsTest, public ::testing::WithParamInterface<EnableCase> {};

// Lights input 1 in the four states from the case's colours, then checks which of nine lists are
// enabled after Reload, plus the arrows and the alarm swatch.
TEST_P(EnablingTest, ListsFollowTheColours) {
  const EnableCase& c = GetParam();
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  // Comma expressions set the red and green bit of one state on one line.
  isa.Eep.AlmRed = c.alm & 1, isa.Eep.AlmGrn = (c.alm >> 1) & 1;
  isa.Eep.AckRed = c.ack & 1, isa.Eep.AckGrn = (c.ack >> 1) & 1;
  isa.Eep.RngRed = c.rng & 1, isa.Eep.RngGrn = (c.rng >> 1) & 1;
  isa.Eep.MomRed = c.mom & 1, isa.Eep.MomGrn = (c.mom >> 1) & 1;
  isa.Eep.HrnBtn = c.toggle ? 1 : 0;
  // WriteOpt then Reload, so enabling is computed from the map as written.
  isa.WriteOpt();
  isa.Reload();
  // Same order as e in EnableCase; rule k in a failure message is the index into both arrays.
  const bool got[9] = {
      isa.List(isAlm, ipFlash).Enabled, isa.List(isAck, ipColor).Enabled, isa.List(isAck, ipFlash).Enabled,
      isa.List(isAlm, ipLock).Enabled,  isa.List(isRng, ipColor).Enabled, isa.List(isRng, ipFlash).Enabled,
      isa.List(isMom, ipColor).Enabled, isa.List(isMom, ipFlash).Enabled, isa.List(isAck, ipReset).Enabled};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(got[k], c.e[k]) << c.what << " rule " << k;
  // arrows into a state follow its flash list
  for (const TArrow& a : isa.Arrows())
    if (a.to == isRng) {
      EXPECT_EQ(a.color, c.e[5] ? clBlack : clSilver) << c.what;
    }
  // The alarm swatch shows the rank colour of the alarm colour index only while the alarm flash
  // list is enabled; otherwise it shows Rnk[0].
  EXPECT_EQ(isa.Swatch[isAlm], c.e[0] ? isa.Rnk[c.alm] : isa.Rnk[0]) << c.what;
}

// Cases go from nothing lit to each state lit in turn; for "alarm only" just the alarm flash and
// acknowledged colour lists open.
INSTANTIATE_TEST_SUITE_P(
    Rules, EnablingTest,
    ::testing::Values(
        EnableCase{"nothing lit",
                   0,
                   0,
                   0,
                   0,
                   false,
                   {false, false, false, false, false, false, false, false, false}},
        EnableCase{
            "alarm only", 1, 0, 0, 0, false, {true, true, false, false, false, false, false, false, false}},
        EnableCase{
            "alarm and ack", 1, 2, 0, 0, false, {true, true, true, true, true, false, true, false, true}},
        EnableCase{"toggle locks out the lock list",
                   1,
                   2,
                   0,
                   0,
                   true,
                   {true, true, true, false, true, false, true, false, true}},
        EnableCase{"ringback lit hides reset",
                   1,
                   2,
                   3,
                   0,
                   false,
                   {true, true, true, true, true, true, true, false, false}},
        EnableCase{
            "momentary lit", 1, 2, 0, 1, false, {true, true, true, true, true, false, true, true, true}}),
    ::testing::PrintToStringParamName());

TEST_F(IsaMapsTest, HornBuzzerFollowsToggleSilence) {
  // Vex924 variant 0 after Clear has toggle silence off, so the buzzer box is disabled yet shown
  // ticked.
  SetUpModel(TVexModel::Vex924, 0);
  isa.Clear();
  isa.Reload();
  EXPECT_FALSE(isa.Boxes[obHrnBuz].Enabled);
  EXPECT_TRUE(isa.Boxes[obHrnBuz].Checked());
  // ReadOpt stores nothing for a disabled box, so bit 8 of HrnBtn stays clear even though the box
  // reads checked.
  isa.ReadOpt();
  EXPECT_EQ(isa.Eep.HrnBtn & 8, 0);  // a disabled box stores no bit
  // Ticking toggle silence enables the buzzer box; ticking it then stores bits 1 and 8, which is
  // 9.
  isa.OptionClick(obHrnTog, true);
  EXPECT_TRUE(isa.Boxes[obHrnBuz].Enabled);
  isa.OptionClick(obHrnBuz, true);
  EXPECT_EQ(isa.Eep.HrnBtn & 9, 9);
}

// ---- field validation ---------------------------------------------------------------------

struct OptCase {
  // The field whose text is typed in.
  TIsaEdit field;
  const char* text;
  // The exact text of the exception ReadOpt must throw.
  const char* message;
};

// Builds a case name from the field and the typed text; an out-of-range field value prints as
// "Field" instead of reading past the array.
void PrintTo(const OptCase& c, std::ostream* os) {
  // Indexed by the TIsaEdit value, so this order has to follow the enum from edAlmTim to edGrbChn.
  const char* const fields[] = {"AlmTim", "RngTim", "DimBrg", "DimLev", "DimTim", "GraChn", "GrbChn"};
  *os << (c.field >= 0 && c.field < edCount ? fields[c.field] : "Field") << testing_names::CaseName(c.text);
}

class ReadOptTest : public IsaMapsTest, public ::testing::WithParamInterface<OptCase> {};

// Each bad value must make ReadOpt throw with the field's own message, paint the field red and
// move the focus to it.
TEST_P(ReadOptTest, RefusesWithTheFieldsMessage) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  // Show is needed for the focus check: with the window hidden, ReadOpt moves no focus (IsaFocus
  // test).
  isa.Show();
  // SetText changes only the text, so the bad value is first checked by ReadOpt and not by
  // EditChange.
  isa.Edits[GetParam().field].SetText(GetParam().text);
  try {
    isa.ReadOpt();
    FAIL() << "accepted " << GetParam().text;
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_EQ(isa.Edits[GetParam().field].Color, RGB(0xFF, 0xA0, 0xA0));
  EXPECT_EQ(isa.FocusField(), &isa.Edits[GetParam().field]);
}

// Plain fields name their range; the group counts prefix "Group-A:" or "Group-B:", and an empty
// text is reported as not a valid integer.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadOptTest,
    ::testing::Values(OptCase{edAlmTim, "251", "Auto Alarm Silence Range Exceed [0~250]"},
                      OptCase{edAlmTim, "-1", "Auto Alarm Silence Range Exceed [0~250]"},
                      OptCase{edAlmTim, "x", "'x' is not a valid integer value"},
                      OptCase{edRngTim, "300", "Auto Ringback Silence Range Exceed [0~250]"},
                      OptCase{edDimBrg, "0", "Brightness Range Exceed [1~7]"},
                      OptCase{edDimBrg, "8", "Brightness Range Exceed [1~7]"},
                      OptCase{edDimLev, "7", "Dimmer Level Range Exceed [8~30]"},
                      OptCase{edDimLev, "31", "Dimmer Level Range Exceed [8~30]"},
                      OptCase{edDimTim, "251", "Dimmer Timer Range Exceed [0~250]"},
                      OptCase{edGraChn, "9", "Group-A: Range Check, Valid Range:  [0 ~ 8]."},
                      OptCase{edGrbChn, "",
                              "Group-B: '' is not a valid integer value, Valid Range:  [0 ~ 8]."}),
    ::testing::PrintToStringParamName());

// A delay outside 3 mS to 60 S turns red at once but changes nothing else; ReadOpt later refuses
// it with the delay's label "Clearance-A".
TEST_F(IsaMapsTest, BadDelayIsNamedByItsLabel) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  isa.DelayChange(dlGraClr, "61 s");
  EXPECT_EQ(isa.Delays[dlGraClr].Color, RGB(0xFF, 0xA0, 0xA0));
  // Eep still holds the preset's 20 ms, since DelayChange only checks the text.
  EXPECT_EQ(isa.Eep.GraClr, 20);  // nothing else happens yet
  try {
    isa.ReadOpt();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Clearance-A: Range Check, Valid Range:  [3 mS ~ 60 S].");
  }
  // 2 ms is below the lower limit and "abc" is not a number, so both stay red; 60 s is the upper
  // limit and returns to clWindow.
  isa.DelayChange(dlGraClr, "2 ms");
  EXPECT_EQ(isa.Delays[dlGraClr].Color, RGB(0xFF, 0xA0, 0xA0));
  isa.DelayChange(dlGraClr, "abc");
  EXPECT_EQ(isa.Delays[dlGraClr].Color, RGB(0xFF, 0xA0, 0xA0));
  isa.DelayChange(dlGraClr, "60 s");
  EXPECT_EQ(isa.Delays[dlGraClr].Color, clWindow);
}

// A typed delay goes through ReadOpt into milliseconds and back through WriteOpt as text. A bare
// number is seconds ("0.5" gives 500), "m" or "ms" means milliseconds, and only whole seconds show
// as "S". For example "2.5 s" stores 2500 and shows "2500 mS".
TEST_F(IsaMapsTest, DelayRoundTrips) {
  struct Case {
    const char* typed;
    int32_t stored;
    const char* shown;
  } cases[] = {{"9 ms", 9, "9 mS"},
               {"1 s", 1000, "1 S"},
               {"150 mS", 150, "150 mS"},
               {"0.5", 500, "500 mS"},
               {"20m", 20, "20 mS"},
               {"60 s", 60000, "60 S"},
               {"3 ms", 3, "3 mS"},
               {"2.5 s", 2500, "2500 mS"},
               {"1.5 s", 1500, "1500 mS"},
               {"1234 ms", 1234, "1234 mS"},
               {"59.999 s", 59999, "59999 mS"},
               {"999 ms", 999, "999 mS"}};
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  for (const Case& c : cases) {
    // Group B detection is used for every case, each typed over the last.
    isa.DelayChange(dlGrbDet, c.typed);
    isa.ReadOpt();
    EXPECT_EQ(isa.Eep.GrbDet, c.stored) << c.typed;
    isa.WriteOpt();
    EXPECT_EQ(isa.Delays[dlGrbDet].Text(), c.shown) << c.typed;
  }
}

// Delays that are no whole seconds come back from the device or a file unchanged: shown in
// whole seconds they would be read back rounded at the next save or write.
TEST_F(IsaMapsTest, ShownDelaysReadBackToTheStoredValue) {
  // Each value is shown by WriteOpt, Eep is zeroed, and ReadOpt must parse the shown text back to
  // the same number; 1499 and 12345 would be lost if shown in seconds.
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  const int32_t values[] = {3, 9, 999, 1000, 1499, 1500, 2500, 10000, 12345, 59999, 60000};
  for (int32_t v : values) {
    // Two delays of different groups and kinds are checked at once, with the same value.
    isa.Eep.GraDet = v;
    isa.Eep.GrbClr = v;
    isa.WriteOpt();
    isa.Eep.GraDet = isa.Eep.GrbClr = 0;
    isa.ReadOpt();
    EXPECT_EQ(isa.Eep.GraDet, v) << isa.Delays[dlGraDet].Text();
    EXPECT_EQ(isa.Eep.GrbClr, v) << isa.Delays[dlGrbClr].Text();
  }
  // a value outside the delay range is shown at the nearest limit
  isa.Eep.GraDet = 0;
  // 65000 lies above 60000 and 0 lies below 3, so each is shown at its limit.
  isa.Eep.GraClr = 65000;
  isa.WriteOpt();
  EXPECT_EQ(isa.Delays[dlGraDet].Text(), "3 mS");
  EXPECT_EQ(isa.Delays[dlGraClr].Text(), "60 S");
}

TEST_F(IsaMapsTest, DelayConversionsAreLimited) {
  // InttoDelay turns milliseconds into seconds, clamped to 0.003..60; DelaytoInt turns seconds
  // into milliseconds, clamped to 3..60000, and 0.0094 s gives 9.
  EXPECT_DOUBLE_EQ(TIsaMaps1::InttoDelay(9), 0.009);
  EXPECT_DOUBLE_EQ(TIsaMaps1::InttoDelay(0), 0.003);
  EXPECT_DOUBLE_EQ(TIsaMaps1::InttoDelay(100000), 60.0);
  EXPECT_EQ(TIsaMaps1::DelaytoInt(0.0094), 9);
  EXPECT_EQ(TIsaMaps1::DelaytoInt(0.0), 3);
  EXPECT_EQ(TIsaMaps1::DelaytoInt(75.0), 60000);
}

TEST_F(IsaMapsTest, DisabledDimmerStoresZerosAndSavesNoDimmerKeys) {
  // Variant 6 enables inversion but neither dimmer nor delays.
  SetUpModel(TVexModel::Vex324, 6);  // inversion, no dimmer, no delays
  isa.DefaultT();
  // ReadOpt stores zeros for the disabled dimmer fields, whatever their edits hold.
  isa.ReadOpt();
  EXPECT_EQ(isa.Eep.DimBrg, 0);
  EXPECT_EQ(isa.Eep.DimLev, 0);
  EXPECT_EQ(isa.Eep.DimTim, 0);
  CSimpleIniA doc;
  // The dimmer and delay-group keys are left out of the section entirely, not written as zero.
  isa.SaveIni("S", doc);
  for (const char* k : {"DimBrg", "DimLev", "DimTim", "DimOpt", "GraChn", "GrpOpt"})
    EXPECT_EQ(Key(doc, k), "<missing>") << k;
  // Inversion is enabled, so InpInv is saved, as six hex digits for 24 inputs.
  EXPECT_EQ(Key(doc, "InpInv"), "$000000");
}

// StepClick moves a field by its step and clamps it to the field's range. Brightness steps by 1
// within 1..7 and level by 3 within 8..30, so 10 minus 3 gives 7, clamped to 8. A non-number
// counts as 0 before the step.
TEST_F(IsaMapsTest, StepButtonsStayInRange) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  struct Case {
    TIsaEdit field;
    const char* start;
    int dir;
    const char* result;
  } cases[] = {{edDimBrg, "1", +1, "2"},  {edDimBrg, "7", +1, "7"},   {edDimBrg, "1", -1, "1"},
               {edDimLev, "8", +1, "11"}, {edDimLev, "29", +1, "30"}, {edDimLev, "10", -1, "8"},
               {edGraChn, "x", +1, "1"},  {edGraChn, "8", +1, "8"},   {edGrbChn, "0", -1, "0"}};
  for (const Case& c : cases) {
    isa.Edits[c.field].SetText(c.start);
    // Each case starts from the text set just above, not from the previous result.
    isa.StepClick(c.field, c.dir);
    EXPECT_EQ(isa.Edits[c.field].Text(), c.result) << c.start << " " << c.dir;
  }
  // The group B step leaves Eep.GrbChn at 0.
  EXPECT_EQ(isa.Eep.GrbChn, 0);
  // The alarm silence time has no step button, so a step on it throws.
  EXPECT_THROW(isa.StepClick(edAlmTim, 1), Exception);
}

// ---- image file keys ----------------------------------------------------------------------

TEST_F(IsaMapsTest, SaveIniBitmapWidthFollowsTheInputs) {
  struct Case {
    TVexModel model;
    int app;
    uint64_t almRed;
    const char* text;
  } cases[] = {{TVexModel::Vex324, 8, 0xFFFFFF, "$FFFFFF"},
               {TVexModel::Vex936, 0, 0xFFFFFFFFF, "$FFFFFFFFF"},
               {TVexModel::Vex308, 8, 0x5, "$05"},
               {TVexModel::Vex216, 8, 0x1, "$0001"}};
  for (const Case& c : cases) {
    SetUpModel(c.model, c.app);
    // WriteOpt after setting AlmRed shows the map again, then SaveIni writes it at the model's
    // width.
    isa.DefaultT();
    isa.Eep.AlmRed = c.almRed;
    isa.WriteOpt();
    CSimpleIniA doc;
    isa.SaveIni("S", doc);
    EXPECT_EQ(Key(doc, "AlmRed"), c.text);
    EXPECT_EQ(Key(doc, "AlmTim"), "$0000");
  }
}

// Right after the preset, AlmRed keeps all twelve digits of its 48 bits, while a value that fits
// is padded to the six digits of 24 inputs. Delays take eight digits: GrbClr 20 is $00000014.
TEST_F(IsaMapsTest, SaveIniAfterPresetKeepsWideValues) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  CSimpleIniA doc;
  isa.SaveIni("S", doc);
  EXPECT_EQ(Key(doc, "AlmRed"), "$FFFFFFFFFFFF");
  EXPECT_EQ(Key(doc, "AlmGrn"), "$000000");
  EXPECT_EQ(Key(doc, "TstBtn"), "$0007");
  EXPECT_EQ(Key(doc, "GraDet"), "$00000005");
  EXPECT_EQ(Key(doc, "GrbClr"), "$00000014");
  EXPECT_EQ(Key(doc, "DimLev"), "$0008");
  // keys in the order written
  CSimpleIniA::TNamesDepend keys;
  doc.GetAllKeys("S", keys);
  // LoadOrder sorts the keys back into the order SaveIni inserted them.
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> order;
  for (const auto& k : keys) order.push_back(k.pItem);
  // 32 state bitmaps (eight per state), then 2, 4, 1, 4 and 9 keys; index 32 is SilLck, 38 InpInv
  // and 39 DimBrg.
  ASSERT_EQ(order.size(), 32u + 2 + 4 + 1 + 4 + 9);
  EXPECT_EQ(order[0], "AlmRed");
  EXPECT_EQ(order[8], "MomRed");
  EXPECT_EQ(order[31], "RngRo2");
  EXPECT_EQ(order[32], "SilLck");
  EXPECT_EQ(order[38], "InpInv");
  EXPECT_EQ(order[39], "DimBrg");
  EXPECT_EQ(order.back(), "GrpOpt");
}

// SaveIni checks the fields before writing any key, so an out-of-range level leaves the document
// empty.
TEST_F(IsaMapsTest, SaveIniStopsOnABadField) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  isa.Edits[edDimLev].SetText("99");
  CSimpleIniA doc;
  EXPECT_THROW(isa.SaveIni("S", doc), Exception);
  EXPECT_EQ(Key(doc, "AlmRed"), "<missing>");
}

// Loading an empty section fills each map with its default (TstBtn 7, DimTim 120, delays 5 and 20
// ms, maps 0) and shows them in the fields. Then a saved section must load back the same maps
// after Clear.
TEST_F(IsaMapsTest, LoadIniDefaultsAndRoundTrip) {
  SetUpModel(TVexModel::Vex324, 8);
  CSimpleIniA empty;
  isa.LoadIni("S", empty);
  EXPECT_EQ(isa.Eep.TstBtn, 7);
  EXPECT_EQ(isa.Eep.HrnBtn, 7);
  EXPECT_EQ(isa.Eep.DimBrg, 1);
  EXPECT_EQ(isa.Eep.DimLev, 8);
  EXPECT_EQ(isa.Eep.DimTim, 120);
  EXPECT_EQ(isa.Eep.GraDet, 5);
  EXPECT_EQ(isa.Eep.GraClr, 20);
  EXPECT_EQ(isa.Eep.GrbDet, 5);
  EXPECT_EQ(isa.Eep.GrbClr, 20);
  EXPECT_EQ(isa.Eep.AlmRed, 0u);
  EXPECT_EQ(isa.Edits[edDimTim].Text(), "120");

  isa.DefaultA();
  isa.SelectChannels({3});
  // Input 3 alone gets a blue acknowledged colour, so its line below differs from the preset in
  // that letter.
  isa.ListChange(isAck, ipColor, lcBlue);
  isa.EditChange(edAlmTim, "12");
  CSimpleIniA doc;
  isa.SaveIni("S", doc);
  // Copy of the map as saved, to compare the loaded bitmaps against.
  const tIsa18 saved = isa.Eep;
  isa.Clear();
  isa.LoadIni("S", doc);
  EXPECT_EQ(isa.Eep.AckBlu, saved.AckBlu);
  EXPECT_EQ(isa.Eep.AckRed, saved.AckRed);
  EXPECT_EQ(isa.Eep.AlmTim, 12);
  EXPECT_EQ(isa.Eep.HrnBtn, saved.HrnBtn);
  EXPECT_EQ(isa.Eep.AckRo1, 0xFFFFFFFFFFFFull);
  // The alarm silence time of 12 adds option 07 to input 3's line after loading, and B shows the
  // blue acknowledgement.
  EXPECT_EQ(isa.ChnLines[2], "03 = R-07-10 = R2A1N.R1A1.B½S1M.RSSN");
}

// A damaged section changes nothing: the keys read before the bad one are not kept.
TEST_F(IsaMapsTest, LoadIniStopsAtANonNumberChangingNothing) {
  SetUpModel(TVexModel::Vex324, 8);
  CSimpleIniA doc;
  // AlmRed in hex and AlmGrn in decimal are valid and come before the bad AlmBlu.
  doc.SetValue("S", "AlmRed", "$FF");
  doc.SetValue("S", "AlmGrn", "12");
  doc.SetValue("S", "AlmBlu", "zz");
  doc.SetValue("S", "AlmSld", "$1");
  isa.DefaultT();
  const tIsa18 before = isa.Eep;
  const std::vector<std::string> lines = isa.ChnLines;
  try {
    isa.LoadIni("S", doc);
    FAIL();
  } catch (const Exception& e) {
    // The message names the key, then the text that would not parse.
    EXPECT_EQ(std::string(e.what()), "AlmBlu: 'zz' is not a valid integer value");
  }
  // A byte compare of the whole map shows that the keys parsed before the bad one were not
  // applied.
  EXPECT_EQ(std::memcmp(&isa.Eep, &before, sizeof before), 0);
  EXPECT_EQ(isa.ChnLines, lines);
}

// Every key is checked on its full value, never cut to its field's width first: $100FA is not
// 250. Fields with a range of their own give their message; the others name the key.
TEST_F(IsaMapsTest, LoadIniRefusesOutOfRangeValuesOnTheirFullValue) {
  struct Case {
    const char *key, *value, *message;
  } cases[] = {
      {"AlmTim", "$100FA", "Auto Alarm Silence Range Exceed [0~250]"},
      {"AlmTim", "251", "Auto Alarm Silence Range Exceed [0~250]"},
      {"AlmTim", "-1", "Auto Alarm Silence Range Exceed [0~250]"},
      {"RngTim", "65786", "Auto Ringback Silence Range Exceed [0~250]"},
      {"DimBrg", "$10003", "Brightness Range Exceed [1~7]"},
      {"DimBrg", "0", "Brightness Range Exceed [1~7]"},
      {"DimLev", "31", "Dimmer Level Range Exceed [8~30]"},
      {"DimTim", "$100000000", "Dimmer Timer Range Exceed [0~250]"},
      {"GraChn", "$10004", "GraChn Range Check, Valid Range:  [0 ~ 8]."},
      {"GrbChn", "9", "GrbChn Range Check, Valid Range:  [0 ~ 8]."},
      {"GraDet", "$100000005", "GraDet Range Check, Valid Range:  [3 ~ 60000]."},
      {"GrbClr", "2", "GrbClr Range Check, Valid Range:  [3 ~ 60000]."},
      {"TstBtn", "$10007", "TstBtn Range Check, Valid Range:  [0 ~ 65535]."},
      {"GrpOpt", "-16", "GrpOpt Range Check, Valid Range:  [0 ~ 65535]."},
      {"AlmRed", "$1000000000000", "AlmRed Range Check, Valid Range:  [0 ~ 281474976710655]."},
      {"InpInv", "-1", "InpInv Range Check, Valid Range:  [0 ~ 281474976710655]."},
  };
  SetUpModel(TVexModel::Vex324, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case starts from the A preset, so a change by a refused load would show in the byte
    // compare.
    isa.DefaultA();
    CSimpleIniA doc;
    // AlmRed is valid and comes first; the compare below proves it was not kept.
    doc.SetValue("S", "AlmRed", "$3");  // read before the bad key, never applied
    doc.SetValue("S", c.key, c.value);
    const tIsa18 before = isa.Eep;
    try {
      isa.LoadIni("S", doc);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(std::memcmp(&isa.Eep, &before, sizeof before), 0);
  }
  // the edges of each range load
  CSimpleIniA doc;
  // A single section holding each range limit must load without a throw.
  for (const char* kv : {"AlmTim=250", "RngTim=0", "DimBrg=7", "DimLev=8", "DimTim=250", "GraChn=8",
                         "GraDet=3", "GrbClr=60000", "AlmRed=$FFFFFFFFFFFF", "TstBtn=$FFFF"}) {
    const std::string t(kv);
    // Splits "key=value" at the first '=' into key and value.
    doc.SetValue("S", t.substr(0, t.find('=')).c_str(), t.substr(t.find('=') + 1).c_str());
  }
  ASSERT_NO_THROW(isa.LoadIni("S", doc));
  EXPECT_EQ(isa.Eep.AlmTim, 250);
  EXPECT_EQ(isa.Eep.GrbClr, 60000);
  EXPECT_EQ(isa.Eep.AlmRed, 0xFFFFFFFFFFFFull);
}

// Keys the save writes for this setup and the section lacks are reported; keys of groups that
// are not in use are not.
TEST_F(IsaMapsTest, LoadIniNamesTheMissingKeys) {
  // A section written by SaveIni for this setup loads with no missing keys; after deleting two
  // keys, LoadIni returns their names in save order.
  SetUpModel(TVexModel::Vex324, 8);
  isa.DefaultT();
  CSimpleIniA full;
  isa.SaveIni("S", full);
  EXPECT_EQ(isa.LoadIni("S", full), std::vector<std::string>{});
  full.Delete("S", "AlmTim");
  full.Delete("S", "GrpOpt");
  EXPECT_EQ(isa.LoadIni("S", full), (std::vector<std::string>{"AlmTim", "GrpOpt"}));

  // Vex936 variant 0 saves no dimmer, delay or inversion keys, so only the deleted RngRo2 is
  // reported; the section name is "T" here.
  SetUpModel(TVexModel::Vex936, 0);
  CSimpleIniA doc;
  isa.SaveIni("T", doc);
  doc.Delete("T", "RngRo2");
  EXPECT_EQ(isa.LoadIni("T", doc), std::vector<std::string>{"RngRo2"});
}

// StrToInt64 reads decimal and hex after "$" or "0x". Sixteen hex digits are taken as the 64-bit
// pattern, so all F is -1, but seventeen digits or a decimal above INT64_MAX throw. An empty
// string, a bare "$", trailing text or an inner space also throw.
TEST(StrToInt64, DecimalAndHexadecimal) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"0", 0},
               {"123", 123},
               {"-5", -5},
               {"$FFFFFFFFFFFF", 0xFFFFFFFFFFFF},
               {"0x10", 16},
               {"$FFFFFFFFFFFFFFFF", -1},
               {"9223372036854775807", INT64_MAX}};
  for (const Case& c : cases) EXPECT_EQ(StrToInt64(c.text), c.value) << c.text;
  for (const char* bad : {"", "$", "12a", "$1G", "$10000000000000000", "9223372036854775808", "1 2"})
    EXPECT_THROW(StrToInt64(bad), Exception) << bad;
}

// ---- records <-> map ------------------------------------------------------------------------

TEST_F(IsaMapsTest, Vex936ThirdGroupHoldsInputs33To36) {
  // Vex936 has 36 inputs: bits 0..15, 16..31 and 32..35 go to the three record groups. Bit 35 is
  // input 36, bit 3 of Al3Red (0x0008); bit 16 becomes bit 0 of Al2Red.
  SetUpModel(TVexModel::Vex936, 0);
  isa.Clear();
  isa.Eep.AlmRed = (1ull << 35) | (1ull << 36) | (1ull << 63) | (1ull << 16) | 1;
  isa.WriteOpt();
  tVex936isa r;
  isa.ReadIsa(r);
  EXPECT_EQ(r.Al3Red, 0x0008);
  EXPECT_EQ(r.Al2Red, 0x0001);
  EXPECT_EQ(r.AlmRed, 0x0001);
  isa.Clear();
  isa.WriteIsa(r);
  // Bits 36 and 63 have no place in the record, so only bits 35, 16 and 0 come back.
  EXPECT_EQ(isa.Eep.AlmRed, (1ull << 35) | (1ull << 16) | 1);
}

// The Vex324 record packs options with nibbles and split words. DimBrg 5 with DimOpt 0xC0 gives
// 0xC5, and GraChn 3 with GrpOpt 0x80 gives 0x83. InpInv 0xABCDEF is split into 0xCDEF and In2Inv
// 0xAB.
TEST_F(IsaMapsTest, Vex324OptionBytesPackNibbles) {
  SetUpModel(TVexModel::Vex324, 8);
  isa.Clear();
  isa.Eep.DimBrg = 5;
  isa.Eep.DimLev = 20;
  isa.Eep.DimTim = 100;
  isa.Eep.DimOpt = 0x40 | 0x80;
  isa.Eep.GraChn = 3;
  isa.Eep.GrpOpt = 0x80;
  isa.Eep.GraDet = 1000;
  isa.Eep.GraClr = 20;
  isa.Eep.GrbChn = 2;
  isa.Eep.GrbDet = 5;
  isa.Eep.GrbClr = 60000;
  isa.Eep.InpInv = 0xABCDEF;
  isa.Eep.TstBtn = 0x07;
  isa.Eep.HrnBtn = 0x01;
  isa.WriteOpt();
  tVex324isa r;
  isa.ReadIsa(r);
  EXPECT_EQ(r.DimBrg, 0xC5);
  EXPECT_EQ(r.GraChn, 0x83);
  EXPECT_EQ(r.InpInv, 0xCDEF);
  EXPECT_EQ(r.In2Inv, 0xAB);
  EXPECT_EQ(r.GrbClr, 60000);
  EXPECT_EQ(r.GraFun, 0);
  // ToWords views the record as 16-bit words; word 70 pairs TstBtn and HrnBtn, and word 73 DimBrg
  // and DimLev.
  const auto w = ToWords(r);
  EXPECT_EQ(w[70], 0x0107);            // TstBtn low byte, HrnBtn high byte
  EXPECT_EQ(w[73], (20 << 8) | 0xC5);  // DimBrg low, DimLev high

  // a 142-byte variant leaves the later options of the map alone
  isa.Clear();
  isa.Eep.DimTim = 77;
  // With length 142 only the early part of the record is read, so DimTim stays 77 and InpInv 0.
  isa.WriteIsa(r, 142);
  EXPECT_EQ(isa.Eep.DimTim, 77);
  EXPECT_EQ(isa.Eep.InpInv, 0u);
  // Length 160 reads all of it, restoring every option; length 150 is refused.
  isa.WriteIsa(r, 160);
  EXPECT_EQ(isa.Eep.DimTim, 100);
  EXPECT_EQ(isa.Eep.DimOpt, 0xC0);
  EXPECT_EQ(isa.Eep.GrpOpt, 0x80);
  EXPECT_EQ(isa.Eep.InpInv, 0xABCDEFu);
  EXPECT_THROW(isa.WriteIsa(r, 150), Exception);
}

// ReadIsa and ReadIsaWords both check the fields first, so a ringback time of 251 throws before a
// record is built.
TEST_F(IsaMapsTest, ReadIsaStopsOnValidation) {
  SetUpModel(TVexModel::Vex924, 8);
  isa.DefaultT();
  isa.Edits[edRngTim].SetText("251");
  tVex924isa r;
  EXPECT_THROW(isa.ReadIsa(r), Exception);
  EXPECT_THROW(ReadIsaWords(isa, TVexModel::Vex924, 8), Exception);
}

TEST_F(IsaMapsTest, ModelsWithoutSequencesAreRefused) {
  // Vex733 has no sequences, so setup itself throws.
  EXPECT_THROW(SetUpModel(TVexModel::Vex733, 0), Exception);
  // Vex216 variant 11 can be set up, but reading its words throws.
  SetUpModel(TVexModel::Vex216, 11);  // legacy variant
  EXPECT_THROW(ReadIsaWords(isa, TVexModel::Vex216, 11), Exception);
  SetUpModel(TVexModel::Vex324, 8);
  // Writing 74 words into Vex324 variant 8 is refused.
  EXPECT_THROW(WriteIsaWords(isa, TVexModel::Vex324, 8, std::vector<uint16_t>(74)), Exception);
}

// A random map through the model's record keeps exactly the bits the record can hold.
struct TripCase {
  TVexModel model;
  int app;
  int bits;          // inputs the record holds
  bool blue;         // colour blue held
  uint64_t invMask;  // InpInv bits held
  bool dimmer;       // dimmer fields held and enabled
  int delays;        // 0 none, 1 held but group disabled, 2 held and enabled
  uint16_t tstMask;  // TstBtn bits whose boxes are enabled
};

// Names a record case as model name, "_app" and the variant number.
void PrintTo(const TripCase& c, std::ostream* os) { *os << VexModelInfo(c.model).name << "_app" << c.app; }

class RecordTrip : public IsaMapsTest, public ::testing::WithParamInterface<TripCase> {};

// Fills every map with random bits and every option with a random value, shows and reloads it,
// then reads the model's record as words, clears the map and writes the words back. Each value
// must come back masked to what the record holds and to what the variant enables.
TEST_P(RecordTrip, KeepsWhatTheRecordHolds) {
  const TripCase& c = GetParam();
  // Seeded from variant and model, so each case repeats the same 40 maps on every run.
  std::mt19937_64 rng(static_cast<uint64_t>(c.app) * 977 + static_cast<uint64_t>(c.model));
  // Random integer in lo..hi inclusive, taken by modulo on the 64-bit draw.
  auto pick = [&rng](int lo, int hi) {
    return static_cast<int>(lo + rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  // Delay within the accepted 3..60000 ms.
  auto delay = [&]() { return pick(3, 60000); };
  for (int round = 0; round < 40; ++round) {
    SetUpModel(c.model, c.app);
    tIsa18& e = isa.Eep;
    isa.Clear();
    // Eight maps per state in the order Alm, Mom, Ack, Rng, each Red, Grn, Blu, Sld, Bln, Buz,
    // Ro1, Ro2; so k % 8 == 2 picks a blue map.
    uint64_t* maps[] = {&e.AlmRed, &e.AlmGrn, &e.AlmBlu, &e.AlmSld, &e.AlmBln, &e.AlmBuz, &e.AlmRo1,
                        &e.AlmRo2, &e.MomRed, &e.MomGrn, &e.MomBlu, &e.MomSld, &e.MomBln, &e.MomBuz,
                        &e.MomRo1, &e.MomRo2, &e.AckRed, &e.AckGrn, &e.AckBlu, &e.AckSld, &e.AckBln,
                        &e.AckBuz, &e.AckRo1, &e.AckRo2, &e.RngRed, &e.RngGrn, &e.RngBlu, &e.RngSld,
                        &e.RngBln, &e.RngBuz, &e.RngRo1, &e.RngRo2, &e.SilLck, &e.AutRes, &e.InpInv};
    for (uint64_t* m : maps) *m = rng();
    e.AlmTim = static_cast<uint16_t>(pick(0, 250));
    e.RngTim = static_cast<uint16_t>(pick(0, 250));
    e.TstBtn = static_cast<uint16_t>(rng());
    e.HrnBtn = static_cast<uint16_t>(rng());
    e.DimBrg = static_cast<uint16_t>(pick(1, 7));
    e.DimLev = static_cast<uint16_t>(pick(8, 30));
    e.DimTim = static_cast<uint16_t>(pick(0, 250));
    e.DimOpt = static_cast<uint16_t>(rng());
    // With delays enabled the group counts stay in the accepted 0..8; otherwise they take wider
    // values, and GraChn stays within a nibble, the width it has in the Vex324 option byte.
    e.GraChn = static_cast<uint16_t>(c.delays == 2 ? pick(0, 8) : pick(0, 15));
    e.GrbChn = static_cast<uint16_t>(c.delays == 2 ? pick(0, 8) : pick(0, 255));
    // The group functions get a random value but must come back as 0.
    e.GraFun = e.GrbFun = static_cast<uint16_t>(pick(0, 3));
    e.GraDet = delay(), e.GraClr = delay(), e.GrbDet = delay(), e.GrbClr = delay();
    e.GrpOpt = static_cast<uint16_t>(rng());
    isa.WriteOpt();
    isa.Reload();  // as after every change of the map: enabling and automatic reset follow it
    const tIsa18 before = e;

    const std::vector<uint16_t> words = ReadIsaWords(isa, c.model, c.app);
    // The word list must fill the variant's record exactly: twice its length equals isaSize in
    // bytes.
    ASSERT_EQ(words.size() * 2, static_cast<size_t>(LayoutOf(c.model, c.app).isaSize));
    isa.Clear();
    WriteIsaWords(isa, c.model, c.app, words);

    // Mask of the inputs the record holds; 64 is a case of its own because shifting 1 by 64 is
    // undefined. For 36 inputs it is 0xFFFFFFFFF.
    const uint64_t held = c.bits == 64 ? ~0ull : (1ull << c.bits) - 1;
    const uint64_t beforeMaps[] = {before.AlmRed, before.AlmGrn, before.AlmBlu, before.AlmSld, before.AlmBln,
                                   before.AlmBuz, before.AlmRo1, before.AlmRo2, before.MomRed, before.MomGrn,
                                   before.MomBlu, before.MomSld, before.MomBln, before.MomBuz, before.MomRo1,
                                   before.MomRo2, before.AckRed, before.AckGrn, before.AckBlu, before.AckSld,
                                   before.AckBln, before.AckBuz, before.AckRo1, before.AckRo2, before.RngRed,
                                   before.RngGrn, before.RngBlu, before.RngSld, before.RngBln, before.RngBuz,
                                   before.RngRo1, before.RngRo2};
    for (size_t k = 0; k < 32; ++k) {
      const bool isBlue = k % 8 == 2;
      // Models without blue bring back blue maps as 0; every other state map keeps just the held
      // inputs.
      EXPECT_EQ(*maps[k], (isBlue && !c.blue) ? 0 : beforeMaps[k] & held) << "state bitmap " << k;
    }
    EXPECT_EQ(e.SilLck, before.SilLck & held);
    EXPECT_EQ(e.AutRes, before.AutRes & held);
    // Inversion bits are kept only as far as the variant enables them, 0xFFFFFF on 24 inputs or
    // 0xFFFF on 16.
    EXPECT_EQ(e.InpInv, before.InpInv & c.invMask);
    EXPECT_EQ(e.AlmTim, before.AlmTim);
    EXPECT_EQ(e.RngTim, before.RngTim);
    EXPECT_EQ(e.TstBtn, before.TstBtn & c.tstMask);
    // HrnBtn keeps bits 1, 2 and 4 always. Bit 8 is kept only when toggle silence (bit 1) was set,
    // bits 16 and 32 only with an alarm silence time, and bits 64 and 128 only with a ringback
    // time. For HrnBtn 0xFF with AlmTim 0 and bit 1 set, 0x0F comes back.
    const uint16_t hrnMask = 1 | 2 | 4 | ((before.HrnBtn & 1) ? 8 : 0) | (before.AlmTim > 0 ? 48 : 0) |
                             (before.RngTim > 0 ? 192 : 0);
    EXPECT_EQ(e.HrnBtn, before.HrnBtn & hrnMask);
    EXPECT_EQ(e.DimBrg, c.dimmer ? before.DimBrg : 0);
    EXPECT_EQ(e.DimLev, c.dimmer ? before.DimLev : 0);
    EXPECT_EQ(e.DimTim, c.dimmer ? before.DimTim : 0);
    // Only the high nibble of DimOpt is kept, and only with the dimmer enabled.
    EXPECT_EQ(e.DimOpt, c.dimmer ? before.DimOpt & 0xF0 : 0);
    // The group counts and delays come back whenever the record holds them, even with the delay
    // group disabled.
    EXPECT_EQ(e.GraChn, c.delays ? before.GraChn : 0);
    EXPECT_EQ(e.GrbChn, c.delays ? before.GrbChn : 0);
    EXPECT_EQ(e.GraFun, 0);
    EXPECT_EQ(e.GrbFun, 0);
    EXPECT_EQ(e.GraDet, c.delays ? before.GraDet : 0);
    EXPECT_EQ(e.GrbClr, c.delays ? before.GrbClr : 0);
    // bit 16 has no box and travels in the record's high nibble; 32 and 64 ("Echo") are always disabled
    EXPECT_EQ(e.GrpOpt, before.GrpOpt & (c.delays == 2 ? 0x90 : c.delays == 1 ? 0x10 : 0));
    // Stops the 40 rounds at the first failing one, so one fault does not repeat in every round.
    if (HasFailure()) break;
  }
}

// Bits are inputs per model; Vex216 and the 3xx models hold 16 inputs without blue, and tstMask
// lists the TstBtn boxes each variant enables.
INSTANTIATE_TEST_SUITE_P(Models, RecordTrip,
                         ::testing::Values(TripCase{TVexModel::Vex324, 8, 32, true, 0xFFFFFF, true, 2, 0xDF},
                                           TripCase{TVexModel::Vex324, 6, 32, true, 0xFFFFFF, false, 0, 0xDF},
                                           TripCase{TVexModel::Vex324, 7, 32, true, 0xFFFFFF, true, 0, 0xDF},
                                           TripCase{TVexModel::Vex324, 4, 32, true, 0, false, 0, 0x17},
                                           TripCase{TVexModel::Vex324, 0, 32, true, 0xFFFFFF, false, 1, 0x07},
                                           TripCase{TVexModel::Vex924, 8, 32, true, 0, false, 0, 0x37},
                                           TripCase{TVexModel::Vex932, 5, 32, true, 0, false, 0, 0x07},
                                           TripCase{TVexModel::Vex936, 10, 36, true, 0, false, 0, 0x37},
                                           TripCase{TVexModel::Vex216, 8, 16, false, 0xFFFF, false, 0, 0xDF},
                                           TripCase{TVexModel::Vex216, 2, 16, false, 0, false, 0, 0x07},
                                           TripCase{TVexModel::Vex308, 11, 16, false, 0xFFFF, false, 0, 0xDF},
                                           TripCase{TVexModel::Vex308, 1, 16, false, 0, false, 0, 0x07},
                                           TripCase{TVexModel::Vex316, 17, 16, false, 0xFFFF, false, 0,
                                                    0xDF}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace vex

namespace vex {
namespace {

// What each editor's "Setup Cfg" enables in the configurator.
struct SetupCase {
  // Model and variant handed to SetupForModel.
  TVexModel model;
  int app;
  // Expected number of inputs and of items in the colour lists.
  int inputs, colours;
  // Expected enabling of the diagnostics and lock boxes and of the inversion, dimmer and delay
  // groups.
  bool comDia, virLck, inversion, dimmer, delays;
};

// Names a setup case as model name, "_app" and the variant number.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << VexModelInfo(c.model).name << "_app" << c.app; }

// No fixture: each case builds its own configurator with no outside edits.
class SetupTest : public ::testing::TestWithParam<SetupCase> {};

// One setup must size the input list and the colours, select input 1, and enable or disable each
// box, group and field by what the variant has. The two echo boxes stay disabled in every variant.
TEST_P(SetupTest, EnablesWhatTheVariantHas) {
  const SetupCase& c = GetParam();
  TIsaMaps1 isa;
  SetupForModel(isa, c.model, c.app, nullptr, nullptr);
  EXPECT_EQ(isa.Siz, c.inputs);
  EXPECT_EQ(isa.ChnLines.size(), static_cast<size_t>(c.inputs));
  EXPECT_EQ(isa.List(isAlm, ipColor).Items.size(), static_cast<size_t>(c.colours));
  EXPECT_EQ(isa.Rnk.size(), static_cast<size_t>(c.colours));
  // The momentary and acknowledged flash lists label their second item differently, "0.5 Hz" and
  // "½ Hz".
  EXPECT_EQ(isa.List(isMom, ipFlash).Items[1], "0.5 Hz blink");
  EXPECT_EQ(isa.List(isAck, ipFlash).Items[1], "½ Hz blink");
  EXPECT_TRUE(isa.ChnSel.at(0));
  EXPECT_EQ(isa.Boxes[obComDia].Enabled, c.comDia);
  EXPECT_EQ(isa.Boxes[obVirLck].Enabled, c.virLck);
  EXPECT_EQ(isa.InpInvBox.Enabled, c.inversion);
  EXPECT_EQ(isa.Boxes[obInvMin].Enabled, c.inversion);
  EXPECT_EQ(isa.Groups[grInvOut].Enabled, c.inversion);
  EXPECT_EQ(isa.Groups[grDimmer].Enabled, c.dimmer);
  EXPECT_EQ(isa.Groups[grDimmer].Visible, c.dimmer);
  EXPECT_EQ(isa.Edits[edDimLev].Enabled, c.dimmer);
  EXPECT_EQ(isa.Groups[grDelay].Enabled, c.delays);
  EXPECT_EQ(isa.Edits[edGrbChn].Enabled, c.delays);
  EXPECT_EQ(isa.Delays[dlGrbClr].Enabled, c.delays);
  EXPECT_EQ(isa.Boxes[obDlyPnl].Enabled, c.delays);
  EXPECT_FALSE(isa.Boxes[obEchBlu].Enabled);
  EXPECT_FALSE(isa.Boxes[obEchInp].Enabled);
  // Dly1 is 8 only when delays are enabled, and Dbs1 is 12 only on the Vex324.
  EXPECT_EQ(isa.Dly1, c.delays ? 8 : 0);
  EXPECT_EQ(isa.Dbs1, c.model == TVexModel::Vex324 ? 12 : 0);
}

// The 9xx models and the Vex324 offer 8 colours; the 2xx and 3xx models offer 3.
INSTANTIATE_TEST_SUITE_P(
    Editors, SetupTest,
    ::testing::Values(SetupCase{TVexModel::Vex324, 8, 24, 8, true, false, true, true, true},
                      SetupCase{TVexModel::Vex324, 7, 24, 8, true, false, true, true, false},
                      SetupCase{TVexModel::Vex324, 6, 24, 8, true, false, true, false, false},
                      SetupCase{TVexModel::Vex324, 4, 24, 8, true, false, false, false, false},
                      SetupCase{TVexModel::Vex324, 3, 24, 8, false, false, false, false, false},
                      SetupCase{TVexModel::Vex924, 7, 24, 8, true, false, false, false, false},
                      SetupCase{TVexModel::Vex932, 19, 32, 8, true, true, false, false, false},
                      SetupCase{TVexModel::Vex936, 20, 36, 8, false, false, false, false, false},
                      SetupCase{TVexModel::Vex216, 9, 16, 3, true, false, true, false, false},
                      SetupCase{TVexModel::Vex216, 5, 16, 3, false, false, false, false, false},
                      SetupCase{TVexModel::Vex308, 40, 8, 3, true, false, false, false, false},
                      SetupCase{TVexModel::Vex316, 17, 16, 3, true, false, true, false, false},
                      SetupCase{TVexModel::Vex215, 0, 16, 3, false, false, false, false, false}),
    ::testing::PrintToStringParamName());

// While the window is hidden, a refused field turns red but no focus moves. Once shown, ReadOpt
// stores the good fields it reads before the bad one (AlmTim 100), resets their colour, and moves
// the focus to the bad field.
TEST(IsaFocus, HiddenWindowKeepsTheFocusWhereItWas) {
  TIsaMaps1 isa;
  SetupForModel(isa, TVexModel::Vex924, 8, nullptr, nullptr);
  // Null outside edits are passed, and the window has not been shown yet.
  isa.Edits[edAlmTim].SetText("999");
  EXPECT_THROW(isa.ReadOpt(), Exception);
  EXPECT_EQ(isa.FocusField(), nullptr);  // not shown: no focus moves
  EXPECT_EQ(isa.Edits[edAlmTim].Color, RGB(0xFF, 0xA0, 0xA0));
  // Only after Show does a refused field take the focus.
  isa.Show();
  isa.Edits[edAlmTim].SetText("100");
  isa.Edits[edRngTim].SetText("-3");
  EXPECT_THROW(isa.ReadOpt(), Exception);
  EXPECT_EQ(isa.Edits[edAlmTim].Color, clWindow);
  EXPECT_EQ(isa.FocusField(), &isa.Edits[edRngTim]);
  EXPECT_TRUE(isa.Edits[edRngTim].Focused);
  // The alarm silence time read before the bad ringback field is stored, unlike LoadIni, which
  // keeps nothing from a failed load.
  EXPECT_EQ(isa.Eep.AlmTim, 100);
}

}  // namespace
}  // namespace vex
