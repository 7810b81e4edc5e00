/*
 * Asks the system for the free space of a volume and logs the answer or the reason there is none.
 * Kx_GetDiskFreeSpace goes through a replaceable function pointer held in one process-wide atomic.
 * HasRoomForCache reduces its answer to yes or no, and a failed query counts as no room.
 */
#include "runtime/system/disk_space.h"

#include <atomic>

#include "kx/files.h"
#include "kx/format.h"
#include "runtime/log/log_record.h"

namespace Global {
namespace {

std::atomic<DiskFreeSpaceFunction> g_diskFreeSpace{nullptr};

CBstr Megabytes(const WCHAR* format, ULONGLONG bytes) {
  // The shift drops the fraction: 20,971,519 bytes are shown as 19 MB.
  return CBstr(KxFormat(format, static_cast<DWORD>(bytes >> 20)).c_str());
}

}  // namespace

DiskFreeSpaceFunction SetDiskFreeSpaceFunction(DiskFreeSpaceFunction function) {
  return g_diskFreeSpace.exchange(function);
}

BOOL Kx_GetDiskFreeSpace(ULARGE_INTEGER* available, ULARGE_INTEGER* total, const WCHAR* rootPath,
                         ULARGE_INTEGER* freeBytes) {
  CLogRecord record("Global::Kx_GetDiskFreeSpace", true, true, false, nullptr, g_pLogMQ);
  if (!available || !total) {
    record.AddError(HRESULT(0x80040000 | 1002), u"Invalid function parameters.");
    return FALSE;
  }
  DiskFreeSpaceFunction query = g_diskFreeSpace.load();
  if (!query) query = &GetDiskFreeSpaceExW;
  if (!query(rootPath, available, total, freeBytes)) {
    // Read at once, since the formatting and logging below may change the thread's last error.
    const DWORD error = GetLastError();
    record.AddError(HRESULT_FROM_WIN32(error),
                    KxFormat(u"Could not get free space for \"%s\"", rootPath ? rootPath : u"").c_str());
    return FALSE;
  }
  record.AddMsg(u"\n\nGetDiskFreeSpaceEx reports\n\n");
  record.AddMsg(Megabytes(u"Available space to caller = %lu MB\n", available->QuadPart));
  record.AddMsg(Megabytes(u"Total space               = %lu MB\n", total->QuadPart));
  if (freeBytes) record.AddMsg(Megabytes(u"Free space on drive       = %lu MB\n", freeBytes->QuadPart));
  return TRUE;
}

bool HasRoomForCache(const WCHAR* path) {
  ULARGE_INTEGER available{}, total{};
  // Exactly 20,971,520 bytes is not enough; one byte more is.
  return Kx_GetDiskFreeSpace(&available, &total, path, nullptr) &&
         static_cast<ULONGLONG>(available.QuadPart) > kEnoughSpaceBytes;
}

}  // namespace Global
