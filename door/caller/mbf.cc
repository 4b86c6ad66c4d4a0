/* mbf.cc -- Microsoft Binary Format singles, whole part only, in 32-bit integers. */
#include "door/caller/pcboard.h"

/* Bytes 0..2 are the mantissa, low byte first, below an implied leading 1;
 * the top bit of byte 2 is the sign; byte 3 is the exponent, bias 128, with
 * the binary point in front of the leading 1.  The whole part keeps all 24
 * bits of the mantissa; a larger value is held at the 32-bit limit. */
int32_t door_mbf_whole(const uint8_t *p)
{
    uint8_t e = p[3];
    if (e <= 128)
        return 0;                       /* 0 itself, or below 1 */
    uint32_t whole = 0x7FFFFFFFu;
    if (e <= 152) {
        uint32_t m = ((uint32_t)(p[2] | 0x80) << 16) | ((uint32_t)p[1] << 8) | p[0];
        whole = m >> (152 - e);         /* 24 mantissa bits, point moved by e-128 */
    }
    return p[2] & 0x80 ? -(int32_t)whole : (int32_t)whole;
}
