/*
 * Fills the single TcmuLayout from the kernel's TCM-User header, compiled as C, so that C++ code
 * can read the mailbox, ring entries and iovecs by byte offset and use the interface's constants
 * without including that header. Every field is an offsetof, sizeof or macro taken from the header
 * the build compiles against, so the offsets follow that header rather than being fixed here.
 */
#include "tools/drive/tcmu_layout.h"

#include <linux/target_core_user.h>
#include <stddef.h>

/* The response offsets are measured within tcmu_cmd_entry like the request ones, so a reader adds
   them to an entry's start. Because the response overlays the request, writing the response
   overwrites request fields at those offsets. */
const struct TcmuLayout kTcmu = {
    .mailboxVersion = offsetof(struct tcmu_mailbox, version),
    .mailboxFlags = offsetof(struct tcmu_mailbox, flags),
    .ringOffset = offsetof(struct tcmu_mailbox, cmdr_off),
    .ringSize = offsetof(struct tcmu_mailbox, cmdr_size),
    .head = offsetof(struct tcmu_mailbox, cmd_head),
    .tail = offsetof(struct tcmu_mailbox, cmd_tail),
    .mailboxBytes = sizeof(struct tcmu_mailbox),
    .lenOp = offsetof(struct tcmu_cmd_entry, hdr.len_op),
    .commandId = offsetof(struct tcmu_cmd_entry, hdr.cmd_id),
    .userFlags = offsetof(struct tcmu_cmd_entry, hdr.uflags),
    .headerBytes = sizeof(struct tcmu_cmd_entry_hdr),
    .iovCount = offsetof(struct tcmu_cmd_entry, req.iov_cnt),
    .bidiCount = offsetof(struct tcmu_cmd_entry, req.iov_bidi_cnt),
    .difCount = offsetof(struct tcmu_cmd_entry, req.iov_dif_cnt),
    .cdbOffset = offsetof(struct tcmu_cmd_entry, req.cdb_off),
    .iovs = offsetof(struct tcmu_cmd_entry, req.iov),
    .status = offsetof(struct tcmu_cmd_entry, rsp.scsi_status),
    .readLength = offsetof(struct tcmu_cmd_entry, rsp.read_len),
    .sense = offsetof(struct tcmu_cmd_entry, rsp.sense_buffer),
    .senseBytes = TCMU_SENSE_BUFFERSIZE,
    .iovBytes = sizeof(struct iovec),
    .iovBase = offsetof(struct iovec, iov_base),
    .iovLength = offsetof(struct iovec, iov_len),
    .version = TCMU_MAILBOX_VERSION,
    .opPad = TCMU_OP_PAD,
    .opCommand = TCMU_OP_CMD,
    .opTaskManagement = TCMU_OP_TMR,
    .opMask = TCMU_OP_MASK,
    .alignment = TCMU_OP_ALIGN_SIZE,
    .capReadLength = TCMU_MAILBOX_FLAG_CAP_READ_LEN,
    .flagUnknownOp = TCMU_UFLAG_UNKNOWN_OP,
    .flagReadLength = TCMU_UFLAG_READ_LEN,
};
