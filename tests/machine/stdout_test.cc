/* stdout_test.cc -- standard output redirected to a file, as "> PATH" leaves it. */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "pc/pc.h"
#include "pc/sim/sim.h"

TEST(Stdout, redirected_output_goes_to_the_file_and_standard_error_to_the_screen)
{
    char path[] = "/tmp/simoutXXXXXX";
    close(mkstemp(path));
    setenv("PC_STDOUT", path, 1);
    sim_reset();
    sim_attach_host();
    EXPECT_EQ(pc_dos_write(1, "one ", 4), 4);
    pc_dos_putc('2');                   /* character output is standard output too */
    EXPECT_EQ(pc_dos_write(2, "err", 3), 3);
    char row[81];
    sim_screen_row(0, row);
    EXPECT_EQ(strncmp(row, "err ", 4), 0) << row;
    /* a program run from here writes on into the same open file */
    EXPECT_EQ(strncmp(getenv("PC_STDOUT"), "fd:", 3), 0);
    char buf[16] = {0};
    FILE *f = fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 5u);
    fclose(f);
    unlink(path);
    EXPECT_STREQ(buf, "one 2");
}
