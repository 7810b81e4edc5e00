// FormatMessageW over the system's message table: the English texts of the error codes the
// layer defines. An HRESULT of the Win32 facility has the text of its Win32 code.
#include <cstring>

#include "kx/lasterror.h"

namespace {

// One row of the table. The text is a string literal with static lifetime, so Lookup can hand out
// the pointer without copying or freeing anything.
struct Message {
  uint32_t code;
  const char16_t* text;
};

// Sorted by code. Texts as the designed platform words them; the line break is added on output.
constexpr Message kMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {11, u"An attempt was made to load a program with an incorrect format."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {17, u"The system cannot move the file to a different disk drive."},
    {18, u"There are no more files."},
    {21, u"The device is not ready."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {38, u"Reached the end of the file."},
    {50, u"The request is not supported."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {111, u"The file name is too long."},
    {112, u"There is not enough space on the disk."},
    {121, u"The semaphore timeout period has expired."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {131, u"An attempt was made to move the file pointer before the beginning of the file."},
    {145, u"The directory is not empty."},
    {161, u"The specified path is invalid."},
    {170, u"The requested resource is in use."},
    {183, u"Cannot create a file when that file already exists."},
    {203, u"The system could not find the environment option that was entered."},
    {206, u"The filename or extension is too long."},
    {234, u"More data is available."},
    {258, u"The wait operation timed out."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {288, u"Attempt to release mutex not owned by caller."},
    {298, u"Too many posts were made to a semaphore."},
    {487, u"Attempt to access invalid address."},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, u"Overlapped I/O operation is in progress."},
    {998, u"Invalid access to memory location."},
    {1004, u"Invalid flags."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1013, u"The configuration registry key could not be written."},
    {1015, u"The registry is corrupted. The structure of one of the files containing registry data is corrupted, or "
           u"the system's memory image of the file is corrupted, or the file could not be recovered because the "
           u"alternate copy or log was absent or corrupted."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1168, u"Element not found."},
    {1223, u"The operation was canceled by the user."},
    {1410, u"Class already exists."},
    {1460, u"This operation returned because the timeout period expired."},
    {1804, u"The specified datatype is invalid."},
    {1813, u"The specified resource type cannot be found in the image file."},
    {1814, u"The specified resource name cannot be found in the image file."},
    {0x8000000Au, u"The data necessary to complete this operation is not yet available."},
    {0x80004001u, u"Not implemented"},
    {0x80004002u, u"No such interface supported"},
    {0x80004003u, u"Invalid pointer"},
    {0x80004004u, u"Operation aborted"},
    {0x80004005u, u"Unspecified error"},
    {0x8000FFFFu, u"Catastrophic failure"},
    {0x80020001u, u"Unknown interface."},
    {0x80020003u, u"Member not found."},
    {0x80020004u, u"Parameter not found."},
    {0x80020005u, u"Type mismatch."},
    {0x80020006u, u"Unknown name."},
    {0x80020007u, u"No named arguments."},
    {0x80020008u, u"Bad variable type."},
    {0x80020009u, u"Exception occurred."},
    {0x8002000Au, u"Out of present range."},
    {0x8002000Bu, u"Invalid index."},
    {0x8002000Cu, u"Unknown language."},
    {0x8002000Du, u"Memory is locked."},
    {0x8002000Eu, u"Invalid number of parameters."},
    {0x8002000Fu, u"Parameter not optional."},
    {0x80020010u, u"Invalid callee."},
    {0x80020011u, u"Does not support a collection."},
    {0x80020012u, u"Division by zero."},
    {0x8002801Du, u"Library not registered."},
    {0x8002802Bu, u"Element not found."},
    {0x80040110u, u"Class does not support aggregation (or class object is remote)"},
    {0x80040111u, u"ClassFactory cannot supply requested class"},
    {0x80040150u, u"Could not read key from registry"},
    {0x80040151u, u"Could not write key to registry"},
    {0x80040154u, u"Class not registered"},
    {0x80040155u, u"Interface not registered"},
    {0x800401F0u, u"CoInitialize has not been called."},
    {0x800401F3u, u"Invalid class string"},
    {0x800401F5u, u"Application not found"},
    {0x800401F8u, u"DLL for class not found"},
    {0x800401F9u, u"Error in the DLL"},
    {0x80080005u, u"Server execution failed"},
};

// Finds a text by binary search, which works only while the rows of kMessages stay in ascending
// unsigned order; a new row must go in at its place, with the 0x8... codes after the small ones. A
// Win32-facility HRESULT is first cut to its low 16 bits: 0x80070005 becomes 5 and finds "Access
// is denied.", so such codes need no rows of their own. Returns nullptr for a code without a row.
const char16_t* Lookup(uint32_t code) {
  // Win32-facility HRESULTs carry a Win32 code.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  // The range searched is half-open: rows before lo have smaller codes, rows from hi on have equal
  // or greater ones.
  size_t lo = 0, hi = sizeof(kMessages) / sizeof(kMessages[0]);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    // An equal code takes the hi branch, so the loop ends with lo on the first row whose code is
    // not less than the wanted one.
    if (kMessages[mid].code < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo is one past the last row when the code exceeds every code in the table, hence the bound
  // test before the row is read. A gap ends here too: 7 stops at the row for 8, the codes differ,
  // and the result is nullptr.
  if (lo < sizeof(kMessages) / sizeof(kMessages[0]) && kMessages[lo].code == code) return kMessages[lo].text;
  return nullptr;
}

}  // namespace

// Writes the message text, a CR LF pair and a terminating null, and returns the count of UTF-16
// units without the null, or 0 on failure. For code 5 the text has 17 units, so the caller needs
// room for 20 and gets 19 back. The unnamed language and argument parameters have no effect: the
// text is the English one and no inserts are expanded.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD, LPWSTR buffer, DWORD size, void*) {
  // The flags accepted. Only FROM_SYSTEM and ALLOCATE_BUFFER change what happens below; the insert
  // and line-width flags are let through without altering the text.
  constexpr DWORD kServed = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                            FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // Another message source, such as a caller's string or module, brings a flag outside kServed and
  // is refused here, even when combined with FROM_SYSTEM. That is why source can be ignored
  // afterwards.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & ~kServed) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  (void)source;
  const char16_t* text = Lookup(message_id);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t length = 0;
  while (text[length]) ++length;
  // Excludes the terminating null, so the size tests below use total + 1.
  size_t total = length + 2;  // "\r\n"
  LPWSTR out = buffer;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With ALLOCATE_BUFFER, size is a minimum allocation in characters, not a limit: a larger size
    // enlarges the block, a smaller one is overridden by what the text needs.
    size_t units = total + 1 > size ? total + 1 : size;
    // In this mode buffer is really the address of the caller's LPWSTR, which receives the new
    // block. The caller owns it and releases it with LocalFree.
    out = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!out) return 0;
    *reinterpret_cast<LPWSTR*>(buffer) = out;
  } else if (total + 1 > size) {
    // Nothing is written to a buffer that is too small, so the caller never sees a truncated
    // message.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copies without the source's null, because the line break takes its place and the null follows
  // at length + 2.
  std::memcpy(out, text, length * sizeof(WCHAR));
  out[length] = u'\r';
  out[length + 1] = u'\n';
  out[length + 2] = 0;
  return static_cast<DWORD>(total);
}
