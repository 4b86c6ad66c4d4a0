/* pcboard.h -- PCBoard's fixed-layout drop file: field offsets and helpers. */
#ifndef DOOR_CALLER_PCBOARD_H
#define DOOR_CALLER_PCBOARD_H

#include <stdint.h>
#include "door/priv.h"

#define PCB_LAYOUT_MARK   114   /* ':' here: the newer layout */
#define PCB_NEW_CREDIT     78
#define PCB_NEW_MINUTES   109
#define PCB_OLD_CREDIT    119
#define PCB_BASE_SIZE     128   /* longer files carry the ANSI byte and the node word */

/* Whole part of a 4-byte Microsoft Binary Format single, toward zero. */
DOOR_PRIV int32_t door_mbf_whole(const uint8_t *p);

#endif
