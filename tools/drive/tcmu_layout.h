/* Where the fields of the kernel's TCM-User interface sit, and its constants, taken from the
 * kernel's own header by a C translation unit (the header is not valid C++). */
#ifndef BRISOLT_TOOLS_DRIVE_TCMU_LAYOUT_H
#define BRISOLT_TOOLS_DRIVE_TCMU_LAYOUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TcmuLayout {
  /* The mailbox at the start of the shared memory. */
  uint32_t mailboxVersion, mailboxFlags, ringOffset, ringSize, head, tail, mailboxBytes;
  /* A ring entry: its header, the request and the response that overlays it. */
  uint32_t lenOp, commandId, userFlags, headerBytes;
  uint32_t iovCount, bidiCount, difCount, cdbOffset, iovs;
  uint32_t status, readLength, sense, senseBytes;
  /* One iovec of the request, its base an offset into the shared memory. */
  uint32_t iovBytes, iovBase, iovLength;
  /* Constants. */
  uint32_t version, opPad, opCommand, opTaskManagement, opMask, alignment;
  uint32_t capReadLength, flagUnknownOp, flagReadLength;
};

extern const struct TcmuLayout kTcmu;

#ifdef __cplusplus
}
#endif

#endif
