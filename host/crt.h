// The C run-time calls of the host's platform that the module makes, with
// their Windows contracts, on this platform's files and paths.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffer sizes of the parts of a path, terminator included.
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// The file-type bits of a mode and two of their values.
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000

// What _stat32 reports of a file or folder: its mode bits and its size,
// which must fit 31 bits.
struct _stat32 {
  unsigned short st_mode;
  std::int32_t st_size;
};

extern "C" {

// Fills `buffer` with the status of the file or folder at `path` and returns
// 0.  Returns -1 with errno set when the path does not exist or cannot be
// read (ENOENT and the like), or when the size does not fit 31 bits
// (EOVERFLOW).
int _stat32(const char* path, struct _stat32* buffer);

// Splits `path` into its drive, folder (through the last separator), file
// name and extension (from the last "." of the last component, the "." with
// it).  A null buffer with size 0 skips its part.  Returns 0; EINVAL when the
// path is null or a buffer and its size do not agree; ERANGE when a part does
// not fit its buffer.  On failure every given buffer is emptied.  This
// platform has no drives: the drive is always empty.
int _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir, std::size_t dirSize, char* fname,
                 std::size_t fnameSize, char* ext, std::size_t extSize);
}
