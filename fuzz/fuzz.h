/* fuzz.h -- what every fuzz target shares: a folder of its own, the system
 * as it started before each input, and the input as a file. */
#ifndef FUZZ_FUZZ_H
#define FUZZ_FUZZ_H

#include <stddef.h>
#include <stdint.h>
#include <string>

/* The system's globals back at their start values, a machine just powered
 * on, and the folder empty. */
void fuzz_fresh(void);
/* Writes the bytes as the host file name in the target's folder. */
void fuzz_put(const char *name, const uint8_t *data, size_t size);
void fuzz_put(const char *name, const std::string &bytes);
/* The host file's bytes; "<missing>" when there is none. */
std::string fuzz_file(const char *name);
/* Stops the run with a message: libFuzzer keeps the input that did it. */
[[noreturn]] void fuzz_fail(const char *what);
/* Stops the run when a text field read from a file holds a byte below 32,
 * which would act on a screen (or end a line of a file it is written to). */
void fuzz_shown(const char *text);

#endif
