// The Windows types, constants and the few system calls that the module and
// the host libraries are written against, with the widths they have on the
// host: a host `long` is 32 bits, so every such value here is std::int32_t or
// std::uint32_t whatever the width of `long` on this machine.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int32_t HRESULT;
typedef std::int32_t BOOL;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;

typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef void* HANDLE;

// Text types of COM automation: a BSTR is a UTF-16 text whose length (in
// bytes) stands in the four bytes before its first character.
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef short VARIANT_BOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_POINTER ((HRESULT)0x80004003)
#define E_NOTIMPL ((HRESULT)0x80004001)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define MAX_PATH 260

// Error numbers of the system calls the module looks at.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_ALREADY_EXISTS 183

// Code page 0: the system's ANSI code page, which is UTF-8 on this platform.
#define CP_ACP 0
#define CP_UTF8 65001

extern "C" {

// The calling thread's last error number, as the system calls below set it.
DWORD GetLastError();
void SetLastError(DWORD error);

// Converts `wide` (`wideCount` characters, or up to its terminator when -1)
// to the code page.  With `outSize` 0 returns the bytes needed (terminator
// included when `wideCount` is -1); otherwise writes at most `outSize` bytes
// and returns the bytes written, or 0 when they do not fit.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideCount, char* out,
                        int outSize, const char* defaultChar, BOOL* usedDefault);

// The active window of the calling thread; the host runs headless here, so
// this is the host frame window's handle or null.
HWND GetActiveWindow();

// Formats a byte count for display ("532 bytes", "1.52 KB", "2.00 MB") into
// `buffer` of `size` bytes; returns `buffer`, or null when it does not fit.
char* StrFormatByteSizeA(DWORD bytes, char* buffer, UINT size);
char* StrFormatByteSize64A(LONGLONG bytes, char* buffer, UINT size);
}
