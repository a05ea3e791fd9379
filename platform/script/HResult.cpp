/*
 * Folds errno values into a few Win32-style results; those without a case become a read fault.
 */
#include "platform/script/HResult.h"

#include <cerrno>

HRESULT HResultFromErrno(int err) {
    switch (err) {
    // No errno was recorded, yet the result must not be S_OK.
    case 0: return E_FAIL;
    case ENOENT: return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR: return HResultFromWin32(ERROR_ACCESS_DENIED);
    case ENOMEM: return E_OUTOFMEMORY;
    case EBUSY:
    case ETXTBSY: return HResultFromWin32(ERROR_SHARING_VIOLATION);
    default: return HResultFromWin32(ERROR_READ_FAULT);
    }
}
