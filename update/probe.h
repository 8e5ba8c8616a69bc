// The reads that the checks of update/judge.h look at, each storing what the drive said in its
// facts. A read is sent when a step calls it, in the order the step needs; nothing here decides
// what the answers mean.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "transport/transport.h"
#include "update/judge.h"

namespace update::probe {

using transport::DeviceIndex;

// INQUIRY with the allocation length of the list item.
void Identification(transport::Transport& t, DeviceIndex device, DriveFacts& facts);
void ModelLetter(transport::Transport& t, DeviceIndex device, DriveFacts& facts);
void Descriptor(transport::Transport& t, DeviceIndex device, DriveFacts& facts);
// Block 7 with the length start-up asks of every drive of its model.
void VendorBlock(transport::Transport& t, DeviceIndex device, std::uint16_t length,
                 DriveFacts& facts);
void FlashSize(transport::Transport& t, DeviceIndex device, DriveFacts& facts);
// Block 7's gate character, read with the gate's own length.
void Gate(transport::Transport& t, DeviceIndex device, DriveFacts& facts);
// The drive's region pairs, read with the block length of its own descriptor. A length too
// short to hold them is not sent and counts as no answer.
void Regions(transport::Transport& t, DeviceIndex device, DriveFacts& facts);

// The checks of a drive of the image's model after its descriptor, in the judge's order, each
// read only when its check applies and it has not been read, and none once a check has
// refused: the block read of the run's length, the flash size, the region identifiers, the
// gate.
void Checks(transport::Transport& t, DeviceIndex device, std::uint16_t runBlockLength,
            const image::ImageState& image, DriveFacts& facts);

}  // namespace update::probe
