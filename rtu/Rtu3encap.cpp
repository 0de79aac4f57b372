/*
 * Builds module package files. Build resets the header, vector table and buffer, reserves cEncMax
 * * 8 zero bytes at the front, and runs Capsulate for each ticked row in cEncapRows order.
 * Capsulate loads one Intel HEX image through the mixer, checks its model, edition and size,
 * records offset, version and size in its slot, and appends the image padded to four bytes. Build
 * then fills the reserved space with the vector entries, stores their CRC, stamps the header,
 * appends the trailer and prepends the packed header. FormShow and FormHide keep the fields in
 * "ModFiles".
 */
#include "rtu/Rtu3encap.h"

#include <cstring>
#include <filesystem>

namespace vex {

// Model is compared with the low byte of the image's Ver, Editions with its high byte, and Seg is
// passed to the loader.
const std::array<TEncapRow, 9> cEncapRows = {{
    {nMdlLpt, "Lpt1 Firmware:", 3, {}, 64, "\\Brix3\\Lpt1firm"},
    {nMdl216, "Vex216v2 Firmware:", 0x46, {20}, 32, "\\Vex216\\Firmware"},
    {nMdl308, "Vex308 Firmware:", 0x58, {20}, 32, "\\Vex308\\Firmware"},
    {nMdl924, "Vex924 Firmware:", 0x84, {}, 64, "\\Vex924\\Firmware"},
    {nMdl932, "Vex932 Firmware:", 0x83, {}, 64, "\\Vex932\\Firmware"},
    {nMdl936, "Vex936 Firmware:", 0x8A, {}, 64, "\\Vex936\\Firmware"},
    {nMdl748, "Tord48 Firmware:", 0x6E, {}, 64, "\\Vex748\\Firmware"},
    {nMdlX216, "Vex216v2 ExO (2023 and further) Firmware:", 0x46, {22}, 64, "\\Vex216\\Firmware"},
    {nMdlX308, "Vex308 ExO (2023 and further) Firmware:", 0x58, {22}, 64, "\\Vex308\\Firmware"},
}};

// Slot order of the window: 0, 1, 2, 3, 4, 5, 6, 12, 13 (Tord48 is processed after Vex936).
const std::array<int, 9> cEncapShown = {0, 1, 6, 2, 3, 4, 5, 7, 8};

namespace {

// Vec[].Siz is 16 bits wide, so a larger image would not fit in its entry.
constexpr uint32_t kModMax = 65535;  // a vector's 16-bit size

std::string Kb(uint64_t n) { return std::to_string(n) + "/" + std::to_string((n + 1023) / 1024) + "K "; }

// Both writers store little-endian into bytes that must already exist in s.
void Put16(ByteStr& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(ByteStr& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string BoolText(bool b) { return b ? "1" : "0"; }
// Any other text, including a missing key's empty string, reads as false.
bool TextBool(const std::string& s) { return s == "1" || s == "true" || s == "True" || s == "-1"; }

}  // namespace

TRtu3encap1::TRtu3encap1(TMixer1& mixer)
    : Files{PlainField("", cEncapRows[0].Caption), PlainField("", cEncapRows[1].Caption),
            PlainField("", cEncapRows[2].Caption), PlainField("", cEncapRows[3].Caption),
            PlainField("", cEncapRows[4].Caption), PlainField("", cEncapRows[5].Caption),
            PlainField("", cEncapRows[6].Caption), PlainField("", cEncapRows[7].Caption),
            PlainField("", cEncapRows[8].Caption)},
      mixer_(mixer) {}

void TRtu3encap1::Capsulate(const std::string& e, uint8_t v, int f, uint32_t bsg, const std::set<int>& a) {
  // An empty name skips the row even when it is ticked, leaving its vector entry zero.
  if (e.empty()) return;
  uint16_t ver = 0;
  uint32_t d = 0;
  AboutInput(e, [&] {
    mixer_.HexLoader(e, false, true, bsg);
    ver = mixer_.Idf().Ver;
    if ((ver & 0xFF) != v) throw Exception("Firmware Model mismatch: " + InttoTerso(ver));
    // With Editions {20}, Ver 0x1446 passes (high byte 0x14 is 20) but 0x1646 (22) is refused.
    if (!a.empty() && !a.count(ver >> 8)) throw Exception("Firmware Version mismatch: " + InttoTerso(ver));
    d = mixer_.AppTop - mixer_.AppBeg;
    // Buf already holds the vector table and the earlier images, so this check covers the whole
    // package so far.
    const uint64_t total = Buf.size() + 64 + 8 + static_cast<uint64_t>(d);
    Say("File: " + Kb(d) + "  " + "Encapsulation: " + Kb(total));
    if (total > cEncFileMax)
      throw Exception("Encapfile Size Exceeded: " + std::to_string(total) + " > " +
                      std::to_string(cEncFileMax));
    if (d > kModMax)
      throw Exception("Modul image too big for its vector: " + std::to_string(d) + " > " +
                      std::to_string(kModMax));
  });
  // The slot is checked before Vec is indexed; on failure nothing is appended.
  if (f < 0 || f >= cEncMax)
    throw Exception("Encapfile Vector Range: " + std::to_string(f) + "/" + std::to_string(cEncMax));
  // Offsets count from the start of Buf, which begins with the vector table, so the first image
  // sits at cEncMax * 8.
  Vec[f].Ofs = static_cast<uint32_t>(Buf.size());
  Vec[f].Ver = ver;
  Vec[f].Siz = static_cast<uint16_t>(d);
  Buf.append(reinterpret_cast<const char*>(mixer_.Map + mixer_.AppBeg), d);
  // Padding keeps each following image offset a multiple of four.
  Buf.resize((Buf.size() + 3) / 4 * 4, '\0');
}

ByteStr TRtu3encap1::Build() {
  if (ClearError) ClearError();
  Rtm = tRtu3hed{};
  for (auto& v : Vec) v = tRtu3enc{};
  // The zeroed front space holds the vector table later; images are appended after it.
  Buf.assign(cEncMax * 8, '\0');
  Rtm.Vsz = cEncMax;
  for (size_t i = 0; i < cEncapRows.size(); ++i) {
    const TEncapRow& r = cEncapRows[i];
    // Rows that are not ticked keep their zero vector entries.
    if (Ticks[i]) Capsulate(Files[i].Text(), r.Model, r.Slot, r.Seg, r.Editions);
  }
  // The table is built apart so its CRC can go into Vrc before it overwrites the reserved bytes.
  ByteStr table(cEncMax * 8, '\0');
  for (int k = 0; k < cEncMax; ++k) {
    Put16(table, 8 * k, Vec[k].Ver);
    Put16(table, 8 * k + 2, Vec[k].Siz);
    Put32(table, 8 * k + 4, Vec[k].Ofs);
  }
  Rtm.Vrc = CrcofStr(table);
  std::memcpy(Buf.data(), table.data(), table.size());
  Rtm.IdfLen = 39;
  Rtm.Idf = IdfField(cIdf);
  Rtm.Age = HedAge(Now ? Now() : NowLocal());
  // The trailer is appended before Siz is taken, so Siz includes it.
  Rtm.Sum = AppendTrailer(Buf);
  Rtm.Siz = static_cast<uint32_t>(Buf.size());
  Rtm.Ver = cEncVer;
  Rtm.Hsz = 64;
  Rtm.x1 = 0;
  const ByteStr hed = PackHed(Rtm);
  // Reads the packed header's last two bytes back into Rtm.Crc so the kept header matches the
  // file.
  Rtm.Crc = static_cast<uint16_t>(static_cast<uint8_t>(hed[62]) | static_cast<uint8_t>(hed[63]) << 8);
  return hed + Buf;
}

void TRtu3encap1::ProcessFiles() {
  WriteBuilt(
      Output.Text(), "Rtu Modul Fw Encapsulator File must be specified", [this] { return Build(); },
      StatusLine);
  Say(StatusLine);
}

void TRtu3encap1::FormShow() {
  const auto keys = ReadIniSection(RtuIniPath(Home), "ModFiles");
  auto get = [&](const std::string& k) {
    const auto it = keys.find(k);
    return it == keys.end() ? std::string() : it->second;
  };
  for (size_t i = 0; i < Files.size(); ++i) {
    Files[i].SetText(get("LabeledEdit" + std::to_string(i)));
    Ticks[i] = TextBool(get("CheckBox" + std::to_string(i)));
  }
  Output.SetText(get("LabeledEdit50"));
  int64_t w = 0;
  // A width that does not parse or lies outside 711..4000 leaves Width unchanged.
  if (TryStrToInt(get("Rtu3encap1"), w) && w >= 711 && w <= 4000) Width = static_cast<int>(w);
}

void TRtu3encap1::FormHide() {
  std::vector<std::pair<std::string, std::string>> keys;
  for (size_t i = 0; i < Files.size(); ++i)
    keys.emplace_back("LabeledEdit" + std::to_string(i), Files[i].Text());
  for (size_t i = 0; i < Files.size(); ++i)
    keys.emplace_back("CheckBox" + std::to_string(i), BoolText(Ticks[i]));
  keys.emplace_back("LabeledEdit50", Output.Text());
  keys.emplace_back("Rtu3encap1", std::to_string(Width));
  WriteIniKeys(RtuIniPath(Home), "ModFiles", keys);
}

void TRtu3encap1::FileDblClick(int k) {
  if (!Dialogs) return;
  TFileDialog d;
  d.Title = "Select Modul Firmware File";
  d.Filter = cModFilter;
  d.DefaultExt = "hex";
  const std::filesystem::path p(Files[static_cast<size_t>(k)].Text());
  std::error_code ec;
  // The error_code overload keeps a bad path from throwing; a missing folder falls back to the
  // row's default folder under Home.
  const bool inFolder = !p.parent_path().empty() && std::filesystem::is_directory(p.parent_path(), ec);
  d.InitialDir =
      inFolder ? p.parent_path().string() : ForceDirIn(Home, cEncapRows[static_cast<size_t>(k)].Folder);
  d.FileName = p.filename().string();
  // With no file name, the dialog starts from the folder alone, with a trailing slash.
  std::string name = d.FileName.empty() ? d.InitialDir + "/" : d.InitialDir + "/" + d.FileName;
  if (Dialogs->OpenFile(d, name)) Files[static_cast<size_t>(k)].SetText(name);
}

void TRtu3encap1::OutputDblClick() {
  if (!Dialogs) return;
  TFileDialog d = SelectStart(Output.Text(), ForceDirIn(Home, "\\Brix3\\Encaps"), "");
  d.Title = "Save BRIX Encapsulated Modul File";
  d.Filter = cOutFilter;
  d.DefaultExt = "rtum";
  std::string name = d.InitialDir + "/" + d.FileName;
  if (Dialogs->SaveFile(d, name)) Output.SetText(name);
}

}  // namespace vex
