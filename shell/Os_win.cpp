/*
 * Implements the same operating-system functions with wide-character Win32 calls. Each UTF-8 path
 * goes through Wide before a call. Each failure is turned into text by SystemMessage, which strips
 * the trailing line break and full stop. ReplaceFileWhole writes a randomly named temporary file
 * in the target's folder, flushes it and moves it over the target with write-through.
 */
#include "shell/Os.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>

namespace vex::os {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  // The first call, with no buffer, returns the needed length in UTF-16 units; the second call
  // fills the string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // The system allocates the buffer, and LocalFree releases it.
  std::string r = n && buf ? Utf8(std::wstring(buf, n)) : std::string();
  if (buf) LocalFree(buf);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ' || r.back() == '.'))
    r.pop_back();
  if (r.empty()) r = "System error " + std::to_string(code);
  return r;
}

}  // namespace

std::string ExePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means the path was cut short, so the buffer doubles from MAX_PATH (260, 520,
    // 1040 and so on) until the path fits.
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return Utf8(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

bool ReadFileWhole(const std::string& path, std::string& data, std::string& err) {
  // FILE_SHARE_WRITE lets the read proceed while another program holds the file open for writing.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // a folder cannot be opened as a file: say so rather than "access denied"
    const DWORD attr = GetFileAttributesW(Wide(path).c_str());
    err = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) ? "Is a directory"
                                                                               : SystemMessage(e);
    return false;
  }
  std::string out;
  LARGE_INTEGER size{};
  // Anything that is not a disk file, such as a pipe or console, is refused before reading.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    err = "Not a regular file";
    CloseHandle(h);
    return false;
  }
  out.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      err = SystemMessage(GetLastError());
      CloseHandle(h);
      return false;
    }
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  data = std::move(out);
  return true;
}

bool ReplaceFileWhole(const std::string& path, const std::string& data, std::string& err) {
  const std::wstring target = Wide(path);
  const size_t slash = target.find_last_of(L"\\/");
  // dir keeps its trailing separator, so "C:\cfg\a.ini" gives dir "C:\cfg\" and the temporary file
  // "C:\cfg\.a.ini.<random>.tmp"; with no separator the current folder is used.
  const std::wstring dir = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring tmp;
  DWORD e = 0;
  // CREATE_NEW fails on a name clash, so up to 16 random names are tried. Any other error stops at
  // once.
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = dir + L"." + name + L"." + std::to_wstring(rd() % 1000000u) + L".tmp";
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    e = GetLastError();
    if (h == INVALID_HANDLE_VALUE && e != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    err = SystemMessage(e);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD n = 0;
    // Chunks are capped at 1 MiB so each length fits a DWORD; a write of zero bytes ends the loop
    // as a failure.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
    ok = ::WriteFile(h, data.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  // Saves the error before CloseHandle can change it.
  if (!ok) e = GetLastError();
  CloseHandle(h);
  // MOVEFILE_WRITE_THROUGH returns only after the move has reached the disk.
  if (ok && !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    e = GetLastError();
  }
  if (!ok) {
    // Deletes the temporary file on every failure path, so none is left behind.
    DeleteFileW(tmp.c_str());
    err = SystemMessage(e);
  }
  return ok;
}

DateTimeParts LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // SYSTEMTIME already holds the full year and a month counted from 1, so no adjustment is needed.
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

bool IsTerminal(int stream) { return _isatty(stream) != 0; }

}  // namespace vex::os
