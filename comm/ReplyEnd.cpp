/*
 * Decides, from the bytes received so far, how long a Modbus reply will be and whether it is
 * exactly complete. The RTU checks size the frame from its function code and, for reads, its byte
 * count, then compare the trailing CRC. The TCP checks take the length from bytes 4 and 5 of the
 * MBAP header, which counts every byte after the sixth.
 */
#include "comm/ReplyEnd.h"

namespace vex {

namespace {
unsigned Byte(const ByteStr& s, size_t i) { return static_cast<uint8_t>(s[i]); }
}  // namespace

int RtuReplyLength(const ByteStr& b) {
  if (b.size() < 2) return 0;
  const unsigned fn = Byte(b, 1);
  // The high bit of the function code marks an exception reply, which always has five bytes.
  if (fn & 0x80) return 5;  // node, function, exception code, CRC
  switch (fn) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x14:
    case 0x15:
      // The frame is node, function and count, then count data bytes, then two CRC bytes: 5 +
      // count. For example, a count of 4 gives a 9-byte frame. The length stays 0 until the count
      // byte has arrived.
      return b.size() < 3 ? 0 : 5 + static_cast<int>(Byte(b, 2));
    case 0x05:
    case 0x06:
    case 0x08:
    case 0x0F:
    case 0x10:
      return 8;
    default:
      return -1;
  }
}

bool RtuReplyComplete(const ByteStr& b) {
  const int n = RtuReplyLength(b);
  if (n <= 0 || b.size() != static_cast<size_t>(n)) return false;
  // The CRC is stored low byte first.
  const unsigned crc = Byte(b, b.size() - 2) | (Byte(b, b.size() - 1) << 8);
  return CrcofStr(b.substr(0, b.size() - 2)) == crc;
}

bool TcpReplyShort(const ByteStr& b) {
  if (b.size() < 6) return true;
  // The header's length counts every byte after the sixth; for example, 6 announces a 12-byte
  // frame.
  const size_t len = (Byte(b, 4) << 8) | Byte(b, 5);
  return b.size() < 6 + len;
}

bool TcpReplyComplete(const ByteStr& b) {
  if (b.size() < 6) return false;
  const size_t len = (Byte(b, 4) << 8) | Byte(b, 5);
  return b.size() == 6 + len;
}

}  // namespace vex
