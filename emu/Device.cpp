// The simulated device: identification registers, command register, configuration with its
// stored copy, clock, bootloader, and the dispatch of every address to its owner.
#include "emu/Device.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vex::emu {

// Reads the steady clock, so the value is unaffected by changes to the wall clock; the device uses
// it for its clock reference and for its boot windows.
int64_t MonoMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// The first register of the sequence record; register kSeqBase + i maps to word i of seq_ and
// seqStored_.
constexpr uint16_t kSeqBase = 128;
constexpr uint16_t kPage = 0xF0;  // page register: block number of a bootloader block write
constexpr int64_t kDayMs = 86400000;

// Gives the bit mask of the inputs that fall in the group of 16 numbered g. With 24 inputs: group
// 0 has n = 16 and gives 0xFFFF, group 1 has n = 8 and gives 0x00FF, and group 2 clamps -8 to 0
// and gives 0.
uint16_t GroupMask(int inputs, int g) {
  const int n = std::clamp(inputs - 16 * g, 0, 16);
  return static_cast<uint16_t>(n >= 16 ? 0xFFFF : (1u << n) - 1);
}

// A plain factory sequence: alarm and momentary red flashing at 1 Hz with horn and buzzer,
// acknowledged red flashing at 1/2 Hz, ringback green flashing at 1 Hz with bell.
std::vector<uint16_t> DefaultSequence(const ModelInfo& m) {
  // The record has one word per two bytes; when seqBytes is 0 the vector is empty.
  std::vector<uint16_t> w(m.seqBytes / 2, 0);
  // The 64- and 66-byte records have a single group, with the word slots named in the comment
  // below.
  if (m.seqBytes == 64 || m.seqBytes == 66) {
    const uint16_t k = GroupMask(m.inputs, 0);
    // Alm Red,Grn,Sld,Bln,Buz,Ro1,Ro2 | Ack .. | Rng .. | Mom .. | AckSil, RnbRes | bytes
    w[0] = k, w[3] = k, w[4] = k, w[5] = k;
    w[7] = k, w[9] = k;
    w[15] = k, w[17] = k, w[20] = k;
    w[21] = k, w[24] = k, w[25] = k, w[26] = k;
    return w;
  }
  if (m.seqBytes == 0) return w;
  // Each group takes 34 words (68 bytes). A 210-byte record (105 words) holds 3 groups, which is
  // 102 words; the other sizes hold 2 groups, which is 68 words.
  const int groups = m.seqBytes == 210 ? 3 : 2;
  for (int g = 0; g < groups; ++g) {
    const uint16_t k = GroupMask(m.inputs, g);
    const int b = 34 * g;
    // Alm Red,Grn,Blu,Sld,Bln,Buz,Ro1,Ro2 | Mom .. | Ack .., AckSil | Rng .., RnbRes
    w[b + 0] = k, w[b + 4] = k, w[b + 5] = k, w[b + 6] = k;
    w[b + 8] = k, w[b + 12] = k, w[b + 13] = k, w[b + 14] = k;
    w[b + 16] = k, w[b + 19] = k;
    w[b + 26] = k, w[b + 29] = k, w[b + 32] = k;
  }
  // the 24-input records that carry them: dimmer (timer 120 s, brightness 7, level 8) and the
  // input delay groups (5 ms detection, 20 ms clearance), values the configurator accepts
  if (m.seqBytes >= 148 && m.seqBytes < 210) {
    // The timer goes in the high byte: 120 << 8 is 0x7800.
    w[72] = 120 << 8;
    // Shift binds tighter than |, so this is 7 | (8 << 8), which is 0x0807: brightness in the low
    // byte, level in the high byte.
    w[73] = 7 | 8 << 8;
  }
  // Only the 160-byte record (80 words) reaches words 75 to 79.
  if (m.seqBytes == 160) w[75] = 5, w[76] = 20, w[78] = 5, w[79] = 20;
  return w;
}

int64_t WallMsSince2000() {
  // The difference is scaled by the milliseconds of a day, so it is taken as a day count; floor
  // drops the fraction of a millisecond.
  return static_cast<int64_t>(std::floor((NowLocal() - cBase2000) * static_cast<double>(kDayMs)));
}

}  // namespace

Device::Device(const ModelInfo& info)
    : info_(info), inputs_(static_cast<size_t>(std::max(info.inputs, 0)) + 1, false), appId_(info.appId) {
  // The factory application's checksum is a fixed value derived from its identity.
  const std::string idn = info_.key + ":" + std::to_string(info_.appId);
  // This checksum is reported in register 3 until a boot test replaces it.
  appCrc_ = CrcofStr(idn);
  uniqueId_ = 1;
  mfgDate_ = info_.model == Model::Vex215 ? 0 : 0x2E0A3C00;  // a fixed production date
  // Seeds the slave address so that FactoryConfig keeps 1.
  stored_[14] = 1;
  FactoryConfig();
  // The pair clockRef_/clockBase_ anchors the device clock: Clock() adds the monotonic time
  // elapsed since clockRef_ to clockBase_.
  now_ = MonoMs();
  clockRef_ = now_;
  clockBase_ = WallMsSince2000();
  // Copies the factory configuration into the working copies and sets the state to Good.
  LoadStored();
}

// The factory configuration of the current layout; the slave address (14) is kept.
void Device::FactoryConfig() {
  // Reads the slave address before the map is cleared; it defaults to 1 when none is stored.
  const uint16_t slave = stored_.count(14) ? stored_[14] : 1;
  stored_.clear();
  stored_[14] = slave;
  for (uint16_t i = 0; i < info_.cfgCount; ++i) {
    const uint16_t a = static_cast<uint16_t>(info_.cfgFirst + i);
    uint16_t v = 0;
    // The four-register layout from 16 holds the horn mask of group 0, a bell mask of 0, then two
    // timeouts of 20. Every other layout holds two timeouts of 20 followed by pulse times of 1000.
    if (info_.cfgFirst == 16 && info_.cfgCount == 4) {
      v = i == 0 ? GroupMask(info_.inputs, 0) : i == 1 ? 0 : 20;  // HrnSel, BelSel, SetTmo, ClrTmo
    } else if (i < 2) {
      v = 20;  // SetTmo, ClrTmo
    } else {
      v = 1000;  // PulTim, PulTi1..PulTi3
    }
    stored_[a] = v;
  }
  // Only the stored copies are reset; the working copies change when LoadStored runs.
  seqStored_ = DefaultSequence(info_);
}

// An application of another edition has just been flashed: its registers are laid out as
// that edition's, with the panel behaviour that goes with it. The stored configuration
// stays where the layout is the same, else the new firmware starts from its factory one.
bool Device::NewEdition(uint16_t ver) {
  // The edition (AppSof) is the high byte of the version word.
  const int sof = ver >> 8;
  if (info_.model == Model::Vex215 || sof == info_.AppSof()) return false;  // one layout only
  // The boot revision is taken from the high byte of bootId, so only the application edition
  // changes.
  const ModelInfo m = ModelFor(info_.key, info_.bootId >> 8, sof);
  // When both the sequence size and the configuration registers match, nothing is reset.
  const bool same =
      m.seqBytes == info_.seqBytes && m.cfgFirst == info_.cfgFirst && m.cfgCount == info_.cfgCount;
  const bool sameRegs = m.cfgFirst == info_.cfgFirst && m.cfgCount == info_.cfgCount;
  info_ = m;
  if (!same) {
    // registers 16.. laid out as before keep their stored values; the sequence record is the
    // new firmware's factory one
    const auto kept = stored_;
    FactoryConfig();
    if (sameRegs) stored_ = kept;
  }
  return true;
}

Device::~Device() = default;

// A null part is accepted and leaves the device without live behaviour. Attach claims the ranges
// first; OnConfig then lets the part read the current configuration.
void Device::AttachLive(std::unique_ptr<LivePart> live) {
  live_ = std::move(live);
  if (live_) {
    live_->Attach(*this);
    live_->OnConfig();
  }
}

void Device::Own(Space s, uint32_t first, uint32_t count, RangeOwner* owner) {
  // Ranges are appended. OwnerOf returns the first match, so where two claims overlap, the earlier
  // one wins.
  ranges_.push_back(Range{s, first, count, owner});
}

RangeOwner* Device::OwnerOf(Space s, uint32_t a) const {
  for (const Range& r : ranges_)
    if (r.space == s && a >= r.first && a - r.first < r.count) return r.owner;
  return nullptr;
}

// An input number out of range reads false instead of throwing.
bool Device::Input(int n) const { return n >= 1 && n < static_cast<int>(inputs_.size()) && inputs_[n]; }

bool Device::Control(const std::string& cmd, const std::string& rest, std::string& reply) {
  // The model sees a command before the live part does.
  if (ModelControl(cmd, rest, reply)) return true;
  return live_ && live_->Control(cmd, rest, reply);
}

void Device::SetInput(int n, bool on) {
  if (n < 1 || n >= static_cast<int>(inputs_.size()))
    throw Exception("Input out of range [1.." + std::to_string(info_.inputs) + "]: " + std::to_string(n));
  // Setting an input to the value it already has sends no notification.
  if (inputs_[n] == on) return;
  inputs_[n] = on;
  // While in the bootloader the input is still recorded, but the live part is not told.
  if (live_ && bootState_ == 0) live_->OnInput(n, on);
}

uint16_t Device::Cfg(uint16_t reg) const {
  // A register in the sequence range comes from seq_. Any other register comes from the working
  // map, and reads 0 when it is absent.
  if (reg >= kSeqBase && reg < kSeqBase + seq_.size()) return seq_[reg - kSeqBase];
  auto it = work_.find(reg);
  return it == work_.end() ? 0 : it->second;
}

uint16_t Device::StoredCfg(uint16_t reg) const {
  if (reg >= kSeqBase && reg < kSeqBase + seqStored_.size()) return seqStored_[reg - kSeqBase];
  auto it = stored_.find(reg);
  return it == stored_.end() ? 0 : it->second;
}

DevTime Device::Clock() const {
  // A negative total is clamped to 0. Example: 3 days plus 5000 ms gives tim 5000 and dat 3.
  int64_t ms = clockBase_ + (MonoMs() - clockRef_);
  if (ms < 0) ms = 0;
  return DevTime{static_cast<uint32_t>(ms % kDayMs), static_cast<uint16_t>(ms / kDayMs)};
}

void Device::SetClock(DevTime t) {
  clockRef_ = MonoMs();
  // tim is reduced modulo a day and dat is unchanged, so tim 86400500 becomes 500 on the same day.
  clockBase_ = static_cast<int64_t>(t.dat) * kDayMs + t.tim % kDayMs;
}

void Device::SetIdentity(uint16_t uniqueId, uint32_t mfgDate, uint8_t slaveId) {
  uniqueId_ = uniqueId;
  mfgDate_ = mfgDate;
  // A slaveId of 0 leaves the address as it is. Both copies are set so that a later LoadStored
  // keeps it.
  if (slaveId != 0) stored_[14] = work_[14] = slaveId;
}

// Uses the working copy, so a newly written slave address answers at once; after a restart the
// stored one answers again.
bool Device::AnswersNode(uint8_t node) const { return node == 0xEE || node == Cfg(14); }

uint16_t Device::AppId() const {
  // While in the bootloader, register 1 reads 0 unless the application is valid.
  if (bootState_ == 0) return appId_;
  return appValid_ ? appId_ : 0;
}

void Device::LoadStored() {
  work_ = stored_;
  seq_ = seqStored_;
  cfgState_ = cTstGod;
}

// The sequence range follows the size of the working seq_, so a model without a record has no
// registers there.
bool Device::IsCfgReg(uint16_t a) const {
  if (a == 14) return true;
  if (info_.cfgCount && a >= info_.cfgFirst && a < info_.cfgFirst + info_.cfgCount) return true;
  return a >= kSeqBase && a < kSeqBase + seq_.size();
}

void Device::Edited() {
  // cfgTouched_ is cleared and checked by WriteRegs, which calls the live part's OnConfig once per
  // request.
  cfgState_ = cTstCfg;
  cfgTouched_ = true;
}

// ---- time ----

void Device::Tick(int64_t nowMs) {
  now_ = nowMs;
  // A bootUntil_ of 0 means no window is pending. appValid_ is checked again because a block write
  // may have cleared it.
  if (bootUntil_ != 0 && nowMs >= bootUntil_) {
    bootUntil_ = 0;
    if (bootState_ == -1 && appValid_) StartApplication();
    if (bootState_ == -13 && appValid_) BootTestPassed();
  }
  // The model and the live part run only while the application is up.
  if (bootState_ == 0) {
    ModelTick(nowMs);
    if (live_) live_->Tick(nowMs);
  }
}

void Device::Restart() {
  // The device resets into its bootloader, which starts the application after its boot
  // window when the application is sound.
  bootState_ = appValid_ ? -1 : -2;
  bootUntil_ = appValid_ ? MonoMs() + bootWaitMs_ : 0;
  // A wait of zero or less starts the application immediately, and StartApplication clears the
  // window.
  if (appValid_ && bootWaitMs_ <= 0) StartApplication();
}

void Device::SetNoApplication() {
  appValid_ = false;
  bootState_ = -2;
  bootUntil_ = 0;
}

void Device::SetBlankConfig(uint16_t fill) {
  // Register 14 lies outside these ranges, so the slave address survives.
  for (uint16_t i = 0; i < info_.cfgCount; ++i) stored_[static_cast<uint16_t>(info_.cfgFirst + i)] = fill;
  std::fill(seqStored_.begin(), seqStored_.end(), fill);
  LoadStored();
}

void Device::StartApplication() {
  bootState_ = 0;
  bootUntil_ = 0;
  // Clearing lastCmd_ and cfgOpen_ means the unlock words must be written again after each start.
  lastCmd_ = 0;
  cfgOpen_ = false;
  // Unstored edits are lost here: the working copies are reloaded from the stored ones.
  LoadStored();
  ModelRestart();
  if (live_) {
    live_->OnRestart();
    live_->OnConfig();
  }
}

// ---- register 15 ----

int Device::Command(uint16_t v) {
  // prev must be read before lastCmd_ is overwritten. For example, 0 then $1234 opens the
  // configuration, but $1234 then $1234 does not.
  const uint16_t prev = lastCmd_;
  lastCmd_ = v;
  // 0 then $1234 opens the configuration registers; any other command word closes them
  cfgOpen_ = v == 0x1234 && prev == 0;
  // cfgOpen_ is updated before this branch, so it also tracks words written in the bootloader.
  if (bootState_ != 0) return BootCommand(v, prev);
  // Store, restart and erase act only when the previous word was $1234; otherwise they are
  // accepted without effect.
  const bool enabled = prev == 0x1234;
  switch (v) {
    case 0:
    case 0x1234:
      return exNone;
    case 0x8888:  // store the working configuration
      if (!enabled) return exNone;
      // The whole working map is stored and the state becomes Saved; a restart then reloads the
      // stored copy as Good.
      stored_ = work_;
      seqStored_ = seq_;
      cfgState_ = cTstSav;
      return exNone;
    case 0x9999:  // restart
      if (enabled) Restart();
      return exNone;
    case 0xF417:  // erase events
      if (enabled && live_) live_->OnEraseEvents();
      return exNone;
    default:
      break;
  }
  const bool firstGen = info_.model == Model::Vex215;
  // Vex215 keys are the five multiples of 0x11 from 0x11 to 0x55; other models use 0x81 to 0x85.
  const bool key = firstGen ? (v >= 0x11 && v <= 0x55 && v % 0x11 == 0) : (v >= 0x81 && v <= 0x85);
  const bool window = v >= 1 && v <= info_.inputs;
  // Without a live part, keys and window numbers do nothing.
  if ((key || window) && live_) return live_->OnKey(v);
  return exNone;  // an unknown word changes nothing
}

// ---- bootloader ----

int Device::BootCommand(uint16_t v, uint16_t prev) {
  switch (v) {
    case 0xFFF2:  // programming entry; the application is erased with the first block
      // Entering state -5 cancels any pending start window and discards every received block.
      bootState_ = -5;
      bootUntil_ = 0;
      flash_.assign(0, 0);
      blockSeen_.clear();
      return exNone;
    case 0xFFF3:  // boot test
      BootTest();
      return exNone;
    case 0x9999:
      // Inside the bootloader a restart still needs $1234 as the previous word.
      if (prev == 0x1234) Restart();
      return exNone;
    default:
      return exNone;
  }
}

int Device::BootBlock(uint16_t first, uint16_t count, const uint16_t* in) {
  // Blocks are taken only after the programming entry, in state -5.
  if (bootState_ != -5) return exFailure;
  const int words = info_.segSize / 2;
  // The block must end on kPage, with its block number in the last word. With segSize 64 that is
  // 33 words starting at 0xD0.
  if (count != words + 1 || first + count - 1 != kPage) return exValue;
  const size_t block = in[count - 1];
  // For example, block 3 with segSize 64 lands at byte offset 192.
  const size_t off = block * static_cast<size_t>(info_.segSize);
  if (off + info_.segSize > kFlashBytes) {
    // Leaving state -5 makes every further block fail with exFailure until the programming entry
    // is written again.
    bootState_ = -4;  // segment range failure
    return exValue;
  }
  // Any accepted block invalidates the application until a boot test passes.
  appValid_ = false;
  // Bytes in gaps left by blocks not yet received are filled with 0xFF.
  if (flash_.size() < off + info_.segSize) flash_.resize(off + info_.segSize, 0xFF);
  if (blockSeen_.size() <= block) blockSeen_.resize(block + 1, false);
  for (int i = 0; i < words; ++i) {
    // Each word is stored high byte first.
    flash_[off + 2 * i] = static_cast<uint8_t>(in[i] >> 8);
    flash_[off + 2 * i + 1] = static_cast<uint8_t>(in[i] & 0xFF);
  }
  blockSeen_[block] = true;
  return exNone;
}

void Device::BootTest() {
  // No block since programming entry: the resident application is checked as it is.
  if (blockSeen_.empty()) {
    // With no application and no new blocks, the device stays in the bootloader in state -2.
    if (!appValid_) {
      bootState_ = -2;
      bootUntil_ = 0;
      return;
    }
    bootState_ = -13;
    // The window is at least 1 ms so that bootUntil_ is never 0 while it is pending.
    bootUntil_ = MonoMs() + std::max(appStartMs_, 1);
    if (appStartMs_ <= 0) BootTestPassed();
    return;
  }
  // The image starts with its header: Crl, Crh, Top, Ver as little-endian words. The CRC
  // covers the whole segment-rounded image after the two CRC words.
  auto word = [&](size_t i) { return static_cast<uint16_t>(flash_[2 * i] | flash_[2 * i + 1] << 8); };
  // Four header words need eight bytes.
  bool ok = flash_.size() >= 8;
  if (ok) {
    const uint16_t crl = word(0), crh = word(1), top = word(2);
    // top counts segments. Example: top 10 with segSize 64 gives 640 bytes, and the CRC then
    // covers bytes 4 to 639.
    const size_t size = static_cast<size_t>(top) * info_.segSize;
    // Each CRC header word may carry only one byte, so its high byte must be 0.
    ok = top > 0 && size >= 8 && size <= flash_.size() && (crl >> 8) == 0 && (crh >> 8) == 0;
    // Every block below top must have been received since the programming entry.
    for (size_t b = 0; ok && b < top; ++b) ok = b < blockSeen_.size() && blockSeen_[b];
    if (ok) {
      const uint16_t crc = CrcofBin(flash_.data() + 4, size - 4, 0xFFFF);
      ok = crc == static_cast<uint16_t>(crh << 8 | crl);
      if (ok) {
        // The Ver word becomes the application id and decides the edition in BootTestPassed.
        appId_ = word(3);
        appCrc_ = crc;
      }
    }
  }
  // A failed test leaves appValid_ false, so Restart and Tick keep the device in its bootloader.
  appValid_ = ok;
  if (ok) {
    // the boot test has passed; the application comes up a little later
    bootState_ = -13;
    bootUntil_ = MonoMs() + std::max(appStartMs_, 1);
    if (appStartMs_ <= 0) BootTestPassed();
  } else {
    bootState_ = -2;
    bootUntil_ = 0;
  }
}

void Device::BootTestPassed() {
  // When the layout changes, the old ranges and live part are dropped before StartApplication, so
  // only the new part is notified; AttachLive then calls its Attach and OnConfig.
  const bool relaid = NewEdition(appId_);
  if (relaid) {
    ranges_.clear();
    live_.reset();
  }
  StartApplication();
  if (relaid) AttachLive(MakeLivePart(*this));
}

// ---- register access ----

int Device::FrameworkRead(uint16_t a, uint16_t& v) {
  switch (a) {
    case 0:
    case 2:
      v = info_.bootId;
      return exNone;
    case 1:
      v = AppId();
      return exNone;
    case 3:
      v = appCrc_;
      return exNone;
    case 11:
      v = static_cast<uint16_t>(mfgDate_ & 0xFFFF);
      return exNone;
    case 12:
      v = static_cast<uint16_t>(mfgDate_ >> 16);
      return exNone;
    case 13:
      v = uniqueId_;
      return exNone;
    case 14:
      v = Cfg(14);
      return exNone;
    case 15:
      // Negative states read as two's complement, so -2 reads 0xFFFE; a running application reads
      // 0.
      v = static_cast<uint16_t>(bootState_);
      return exNone;
    default:
      break;
  }
  // The other registers below 16 read 0, even in the bootloader.
  if (a < 16) {
    v = 0;
    return exNone;
  }
  // While in the bootloader, nothing from 16 upward is readable.
  if (bootState_ != 0) return exAddress;
  if (IsCfgReg(a)) {
    v = Cfg(a);
    return exNone;
  }
  if (info_.stateReg && a == info_.stateReg) {
    v = cfgState_;
    return exNone;
  }
  // 48 holds the low word of tim, 49 its high word, and 50 holds dat.
  if (info_.hasTimeRecord && a >= 48 && a <= 50) {
    const DevTime t = Clock();
    v = a == 48   ? static_cast<uint16_t>(t.tim & 0xFFFF)
        : a == 49 ? static_cast<uint16_t>(t.tim >> 16)
                  : t.dat;
    return exNone;
  }
  return exAddress;
}

int Device::FrameworkWrite(uint16_t a, uint16_t v) {
  // Register 15 reaches Command in every boot state.
  if (a == 15) return Command(v);
  if (bootState_ != 0) return exAddress;
  if (a >= 11 && a <= 13) {
    // factory registers: only after the enable word
    if (lastCmd_ != 0x1234) return exFailure;
    if (a == 11) mfgDate_ = (mfgDate_ & 0xFFFF0000u) | v;
    if (a == 12) mfgDate_ = (mfgDate_ & 0xFFFFu) | static_cast<uint32_t>(v) << 16;
    if (a == 13) {
      if (v < 1 || v > 65530) return exValue;
      uniqueId_ = v;
    }
    return exNone;
  }
  // The slave address is range-checked before it is written to the working map.
  if (a == 14 && (v < 1 || v > 247)) return exValue;
  if (IsCfgReg(a)) {
    if (a >= kSeqBase)
      seq_[a - kSeqBase] = v;
    else
      work_[a] = v;
    Edited();
    return exNone;
  }
  if (info_.hasTimeRecord && a >= 48 && a <= 50) {
    // The time words are buffered here; WriteRegs sets the clock from them once the whole request
    // has succeeded.
    timPending_[a - 48] = v;
    return exNone;
  }
  return exAddress;
}

int Device::ModelRead(Space, uint16_t, uint16_t&) { return kPass; }
int Device::ModelWrite(Space, uint16_t, uint16_t) { return kPass; }
int Device::ModelReadFile(uint8_t, uint32_t, uint8_t, ByteStr&) { return exAddress; }
int Device::ModelWriteFile(uint8_t, uint32_t, const ByteStr&) { return exAddress; }

void Device::SetScratch(uint16_t first, uint16_t count) {
  scratchFirst_ = first;
  scratch_.resize(count);
  // Each register reads as its own address until it is written.
  for (uint16_t i = 0; i < count; ++i) scratch_[i] = static_cast<uint16_t>(first + i);
}

int Device::ReadOne(Space s, uint16_t a, uint16_t& v) {
  // Scratch registers come before owners and the model, and work in any boot state.
  if (s == Space::Holding && a >= scratchFirst_ && a - scratchFirst_ < static_cast<int>(scratch_.size())) {
    v = scratch_[a - scratchFirst_];
    return exNone;
  }
  // Owners and the model are asked only while the application runs; kPass falls through to the
  // next handler.
  if (bootState_ == 0) {
    if (RangeOwner* o = OwnerOf(s, a)) {
      const int r = o->Read(s, a, v);
      if (r != kPass) return r;
    }
    const int r = ModelRead(s, a, v);
    if (r != kPass) return r;
  }
  // Coils and discrete inputs that no owner or model takes are refused.
  if (s == Space::Holding || s == Space::Input) return FrameworkRead(a, v);
  return exAddress;
}

int Device::WriteOne(Space s, uint16_t a, uint16_t v) {
  if (s == Space::Holding && a >= scratchFirst_ && a - scratchFirst_ < static_cast<int>(scratch_.size())) {
    scratch_[a - scratchFirst_] = v;
    return exNone;
  }
  // Register 15 bypasses owners and the model so that the command always reaches Command.
  if (bootState_ == 0 && a != 15) {
    if (RangeOwner* o = OwnerOf(s, a)) {
      const int r = o->Write(s, a, v);
      if (r != kPass) return r;
    }
    const int r = ModelWrite(s, a, v);
    if (r != kPass) return r;
  }
  // Input registers are read-only.
  if (s == Space::Holding) return FrameworkWrite(a, v);
  return exAddress;
}

namespace {
// Owners whose range meets [first, first+count).
std::vector<RangeOwner*> OwnersIn(const std::vector<Device::Range>& ranges, Space s, uint32_t first,
                                  uint32_t count) {
  // Each owner appears once, even when several of its ranges meet the span, so its hooks run once
  // per request.
  std::vector<RangeOwner*> v;
  for (const auto& r : ranges)
    if (r.space == s && first < r.first + r.count && r.first < first + count &&
        std::find(v.begin(), v.end(), r.owner) == v.end())
      v.push_back(r.owner);
  return v;
}
}  // namespace

int Device::ReadRegs(Space s, uint16_t first, uint16_t count, uint16_t* out) {
  // The operands promote to int, so first 0xFFFF with count 2 gives 0x10001 and is refused.
  if (count == 0 || first + count > 0x10000) return exAddress;
  if (bootState_ == 0)
    for (RangeOwner* o : OwnersIn(ranges_, s, first, count)) o->BeforeRead(s, first, count);
  for (uint16_t i = 0; i < count; ++i) {
    const int r = ReadOne(s, static_cast<uint16_t>(first + i), out[i]);
    // The first error ends the read; entries before it are already filled in.
    if (r != exNone) return r;
  }
  return exNone;
}

int Device::WriteRegs(Space s, uint16_t first, uint16_t count, const uint16_t* in) {
  if (count == 0 || first + count > 0x10000) return exAddress;
  // In the bootloader, a multi-register holding write that ends on kPage is a flash block.
  if (s == Space::Holding && bootState_ != 0 && first + count - 1 == kPage && count > 1)
    return BootBlock(first, count, in);
  // The pending time is preloaded with the current clock, so writing only register 50 changes the
  // day and keeps the time of day.
  const bool clock =
      s == Space::Holding && bootState_ == 0 && info_.hasTimeRecord && first <= 50 && first + count > 48;
  if (clock) {
    const DevTime t = Clock();
    timPending_[0] = static_cast<uint16_t>(t.tim & 0xFFFF);
    timPending_[1] = static_cast<uint16_t>(t.tim >> 16);
    timPending_[2] = t.dat;
  }
  // One locked configuration register refuses the whole request before anything is written.
  if (s == Space::Holding && bootState_ == 0 && strictUnlock_ && !cfgOpen_)
    for (uint32_t a = first; a < static_cast<uint32_t>(first) + count; ++a)
      if (IsCfgReg(static_cast<uint16_t>(a))) return exFailure;  // configuration locked
  cfgTouched_ = false;
  // A refused write leaves the device's own registers as they were (live parts keep what
  // they took).
  const auto work = work_;
  const auto seq = seq_;
  const uint16_t state = cfgState_, unique = uniqueId_;
  const uint32_t mfg = mfgDate_;
  int result = exNone;
  for (uint16_t i = 0; i < count && result == exNone; ++i)
    result = WriteOne(s, static_cast<uint16_t>(first + i), in[i]);
  // Restoring also clears cfgTouched_, so a refused write does not trigger OnConfig.
  if (result != exNone && bootState_ == 0) {
    work_ = work, seq_ = seq, cfgState_ = state, uniqueId_ = unique, mfgDate_ = mfg;
    cfgTouched_ = false;
  }
  if (bootState_ == 0) {
    if (clock && result == exNone) {
      const uint32_t tim = timPending_[0] | static_cast<uint32_t>(timPending_[1]) << 16;
      // A time of day of a full day or more is ignored, and the request still reports success.
      if (tim < kDayMs) SetClock(DevTime{tim, timPending_[2]});
    }
    // The hooks run with the request's whole span, even when the write failed.
    for (RangeOwner* o : OwnersIn(ranges_, s, first, count)) o->AfterWrite(s, first, count);
    if (s == Space::Holding) ModelAfterWrite(first, count);
    if (cfgTouched_ && live_) live_->OnConfig();
  }
  return result;
}

int Device::ReadBits(Space s, uint16_t first, uint16_t count, std::vector<bool>& out) {
  // out is sized before validation, so it has count entries even on error.
  out.assign(count, false);
  if (count == 0 || first + count > 0x10000) return exAddress;
  if (bootState_ != 0) return exAddress;
  for (RangeOwner* o : OwnersIn(ranges_, s, first, count)) o->BeforeRead(s, first, count);
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t v = 0;
    const int r = ReadOne(s, static_cast<uint16_t>(first + i), v);
    if (r != exNone) return r;
    // Any nonzero word reads as a set bit.
    out[i] = v != 0;
  }
  return exNone;
}

int Device::WriteBits(Space s, uint16_t first, const std::vector<bool>& in) {
  const auto count = static_cast<uint32_t>(in.size());
  if (count == 0 || first + count > 0x10000) return exAddress;
  if (bootState_ != 0) return exAddress;
  for (uint32_t i = 0; i < count; ++i) {
    // Bit writes get no strict-lock check, no rollback and no OnConfig call, unlike WriteRegs.
    const int r = WriteOne(s, static_cast<uint16_t>(first + i), in[i] ? 1 : 0);
    if (r != exNone) return r;
  }
  // AfterWrite runs only when every bit was written.
  for (RangeOwner* o : OwnersIn(ranges_, s, first, count)) o->AfterWrite(s, first, count);
  return exNone;
}

int Device::ReadFile(uint8_t file, uint32_t addr, uint8_t count, ByteStr& out) {
  if (bootState_ != 0) return exAddress;
  // File ranges are claimed by file number; when no owner holds the file, the model handles it.
  if (RangeOwner* o = OwnerOf(Space::File, file)) return o->ReadFile(file, addr, count, out);
  return ModelReadFile(file, addr, count, out);
}

int Device::WriteFile(uint8_t file, uint32_t addr, const ByteStr& data) {
  if (bootState_ != 0) return exAddress;
  if (RangeOwner* o = OwnerOf(Space::File, file)) return o->WriteFile(file, addr, data);
  return ModelWriteFile(file, addr, data);
}

}  // namespace vex::emu
