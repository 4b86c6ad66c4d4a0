/* dos_smb_none.cc -- a sim built without libsmbclient: a drive on a share is refused at start-up. */
#include "pc/sim/smb.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "pc/pc.h"

// Finds drives set to a share's url and ends the program at start-up with a message, since this
// build cannot serve them. The file calls below keep the same interface and answer with fixed
// errors.
int smb_url(const char *path)
{
    return path && strncmp(path, SMB_PREFIX, strlen(SMB_PREFIX)) == 0;
}

void smb_attach(void)
{
    for (char letter = 'A'; letter <= 'Z'; letter++) {
        char var[] = "PC_DRIVE_X";
        var[9] = letter;
        if (smb_url(getenv(var))) {
            fprintf(stderr, "%s=%s: this build has no network drives\n", var, getenv(var));
            exit(3);
        }
    }
}

// Calls that take a name answer path not found and calls that take a handle answer bad handle,
// negated; smb_seek has only its plain -1.
int smb_open(const char *, uint8_t, uint8_t, int, uint16_t) { return -PC_ENOPATH; }
int smb_read(int, void *, uint16_t) { return -PC_EBADF; }
int smb_write(int, const void *, uint16_t) { return -PC_EBADF; }
int32_t smb_seek(int, int32_t, int) { return -1; }
int smb_close(int) { return -PC_EBADF; }
int smb_delete(const char *) { return -PC_ENOPATH; }
int smb_rename(const char *, const char *) { return -PC_ENOPATH; }
int smb_attr(const char *) { return -PC_ENOPATH; }
int smb_set_attr(const char *, uint16_t) { return -PC_ENOPATH; }
int smb_list(const char *, void (*)(const struct dir_entry *, void *), void *) { return -PC_ENOPATH; }
