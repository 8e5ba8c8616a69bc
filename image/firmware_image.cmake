# Refuses, at configure time, an image file that the program could not carry or send:
# its header's length field must match the file, and the image must fit both slots (slot B
# with one byte more when its size is odd, because the upload from slot B sends an even
# number of bytes).

set(BRISOLT_IMAGE_HEADER_SIZE 32)
set(BRISOLT_IMAGE_SLOT_A_SIZE 2097152)
set(BRISOLT_IMAGE_SLOT_B_SIZE 1048576)

function(brisolt_check_firmware_image path)
  set(what "BRISOLT_FIRMWARE_IMAGE ${path}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${what}: no such file.")
  endif()

  file(SIZE "${path}" size)
  if(size LESS BRISOLT_IMAGE_HEADER_SIZE)
    message(FATAL_ERROR
      "${what}: the file holds ${size} bytes, fewer than the ${BRISOLT_IMAGE_HEADER_SIZE}-byte "
      "image header.")
  endif()

  # Header bytes 26..29: the payload length, most significant byte first.
  file(READ "${path}" length_hex OFFSET 26 LIMIT 4 HEX)
  math(EXPR payload "0x${length_hex}")
  math(EXPR content "${payload} + ${BRISOLT_IMAGE_HEADER_SIZE}")
  if(NOT content EQUAL size)
    message(FATAL_ERROR
      "${what}: the header length field gives ${payload} payload bytes, ${content} bytes with "
      "the header, but the file holds ${size} bytes.")
  endif()

  if(size GREATER BRISOLT_IMAGE_SLOT_A_SIZE)
    message(FATAL_ERROR
      "${what}: the image of ${size} bytes does not fit ImageSlotA "
      "(${BRISOLT_IMAGE_SLOT_A_SIZE} bytes).")
  endif()
  math(EXPR even "(${size} + 1) / 2 * 2")
  if(even GREATER BRISOLT_IMAGE_SLOT_B_SIZE)
    message(FATAL_ERROR
      "${what}: the image of ${size} bytes, made even (${even} bytes), does not fit ImageSlotB "
      "(${BRISOLT_IMAGE_SLOT_B_SIZE} bytes).")
  endif()
endfunction()
