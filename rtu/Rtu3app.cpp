/*
 * Builds an RTU application file in memory and writes it out. Build resets the header and buffer,
 * then Capsulate loads the S-record image through the mixer, checks its model byte and size, and
 * appends it padded to four bytes. Build then checks the image's first two words, stamps the
 * header fields, appends the trailer and puts the packed 64-byte header in front. ProcessFiles
 * hands Build to WriteBuilt, FormShow and FormHide keep both paths in the "AppFiles" ini section,
 * and the double-click handlers pick the paths by dialog.
 */
#include "rtu/Rtu3app.h"

#include <cstring>

namespace vex {

namespace {
// Gives the byte count and the kilobytes rounded up, e.g. 1500 gives "1500/2K ".
std::string Kb(uint64_t n) { return std::to_string(n) + "/" + std::to_string((n + 1023) / 1024) + "K "; }
// Reads a little-endian word at i, so the caller must guarantee that i + 1 is inside s.
uint16_t Le16(const ByteStr& s, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}
}  // namespace

TRtu3app1::TRtu3app1(TMixer1& mixer) : mixer_(mixer) {}

void TRtu3app1::Capsulate(const std::string& e, uint8_t v) {
  if (e.empty()) throw Exception("Rtu3 Firmware: no S-record file given");
  AboutInput(e, [&] {
    mixer_.MotLoader(e, cRtuSeg);
    const uint16_t ver = mixer_.Idf().Ver;
    // Only the low byte of Ver is compared with v; the high byte is not checked here.
    if ((ver & 0xFF) != v) throw Exception("Firmware model mismatch: " + InttoTerso(ver));
    const uint32_t d = mixer_.AppTop - mixer_.AppBeg;
    // Adds 64 and 8 bytes to the buffer and the image, e.g. an empty buffer and a 40000-byte image
    // count as 40072.
    const uint64_t total = Buf.size() + 64 + 8 + static_cast<uint64_t>(d);
    Say("File: " + Kb(d) + "  " + "Encapsulation: " + Kb(total));
    if (total > cAppFileMax)
      throw Exception("Encapfile Size Exceeded: " + std::to_string(total) + " > " +
                      std::to_string(cAppFileMax));
    Buf.append(reinterpret_cast<const char*>(mixer_.Map + mixer_.AppBeg), d);
    // Pads with zeros to a multiple of four, e.g. 40001 bytes become 40004.
    Buf.resize((Buf.size() + 3) / 4 * 4, '\0');
  });
}

ByteStr TRtu3app1::Build() {
  Rtm = tRtu3hed{};
  Buf.clear();
  Rtm.Vsz = cEncMax;
  Capsulate(Firmware.Text(), cRtu3App);
  AboutInput(Firmware.Text(), [&] {
    // Buf holds only the loaded image at this point; the size test keeps both Le16 reads inside
    // the buffer.
    if (Buf.size() < 4 || Le16(Buf, 0) != 0x00CD) throw Exception("Application CrcLo mismatch");
    if (Le16(Buf, 2) != 0x2002) throw Exception("Application CrcHi mismatch");
  });
  const uint16_t ver = mixer_.Idf().Ver;
  Rtm.IdfLen = 39;
  Rtm.Idf = IdfField(cIdf);
  // The Now seam, when set, supplies the creation time; otherwise the local clock does.
  Rtm.Age = HedAge(Now ? Now() : NowLocal());
  // The trailer is appended before Siz is taken, so Siz counts it.
  Rtm.Sum = AppendTrailer(Buf);
  Rtm.Siz = static_cast<uint32_t>(Buf.size());
  // Swaps the bytes, e.g. 0x1234 is stored as 0x3412.
  Rtm.Ver = static_cast<uint16_t>((ver << 8) | (ver >> 8));  // the image keeps it high byte first
  Rtm.Hsz = 64;
  Rtm.x1 = 0;
  Rtm.Vrc = 0;
  const ByteStr hed = PackHed(Rtm);
  // Copies the last two packed bytes back into Rtm.Crc so the kept header matches the file; hed is
  // not packed again.
  Rtm.Crc = static_cast<uint16_t>(static_cast<uint8_t>(hed[62]) | static_cast<uint8_t>(hed[63]) << 8);
  return hed + Buf;
}

void TRtu3app1::ProcessFiles() {
  WriteBuilt(
      Output.Text(), "Rtu3 Application File must be specified", [this] { return Build(); }, StatusLine);
  Say(StatusLine);
}

void TRtu3app1::FormShow() {
  const auto keys = ReadIniSection(RtuIniPath(Home), "AppFiles");
  const auto a = keys.find("LabeledEdit1"), b = keys.find("LabeledEdit50");
  Firmware.SetText(a == keys.end() ? "" : a->second);
  Output.SetText(b == keys.end() ? "" : b->second);
}

void TRtu3app1::FormHide() {
  WriteIniKeys(RtuIniPath(Home), "AppFiles",
               {{"LabeledEdit1", Firmware.Text()}, {"LabeledEdit50", Output.Text()}});
}

void TRtu3app1::FirmwareDblClick() {
  if (!Dialogs) return;
  // An empty FirmwareDir falls back to the Brix3 folder under Home.
  const std::string dir = FirmwareDir.empty() ? ForceDirIn(Home, "\\Brix3") : FirmwareDir;
  TFileDialog d = SelectStart(Firmware.Text(), dir, "Rtu3boot.mot");
  d.Title = "Select Rtu3 Firmware File";
  d.Filter = "(*.mot) Rtu3 Firmware Files|*.mot|(*.*) All files|*.*";
  d.DefaultExt = "mot";
  std::string name = d.InitialDir + "/" + d.FileName;
  if (Dialogs->OpenFile(d, name)) Firmware.SetText(name);
}

void TRtu3app1::OutputDblClick() {
  if (!Dialogs) return;
  TFileDialog d = SelectStart(Output.Text(), ForceDirIn(Home, "\\Brix3\\Aplics"), "Rtu3app-61034.rtua");
  d.Title = "Save BRIX Encapsulated Modul File";
  d.Filter = "(*.rtua) Rtu3 Application Files|*.rtua|(*.*) All Files|*.*";
  d.DefaultExt = "rtua";
  std::string name = d.InitialDir + "/" + d.FileName;
  if (Dialogs->SaveFile(d, name)) Output.SetText(name);
}

}  // namespace vex
